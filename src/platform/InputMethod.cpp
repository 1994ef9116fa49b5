#include "InputMethod.h"

#include <QFile>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#ifdef Q_OS_WIN
#include <imm.h>
#include <qt_windows.h>
#endif

#ifdef HRN_INPUT_METHOD_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QStandardPaths>
#endif

namespace platform {

#ifdef Q_OS_WIN
namespace {

// Runs `use` on the input context of the widget's window, when it has one.
template <typename Use> void WithInputContext(QWidget* widget, Use use) {
    const HWND window = reinterpret_cast<HWND>(widget->window()->winId());
    if (HIMC context = ImmGetContext(window)) {
        use(context);
        ImmReleaseContext(window, context);
    }
}

} // namespace
#endif

void OpenInputMethod(QWidget* widget) {
    if (!widget)
        return;
    widget->setAttribute(Qt::WA_InputMethodEnabled, true);
#ifdef Q_OS_WIN
    WithInputContext(widget, [](HIMC context) { ImmSetOpenStatus(context, TRUE); });
#else
    // Elsewhere the input method follows the focused control; ask it to be shown.
    if (widget->hasFocus())
        QGuiApplication::inputMethod()->show();
#endif
}

QString IbusAddress(const QString& configDir, const QString& machineId, const QString& display) {
    const QString fromEnvironment = qEnvironmentVariable("IBUS_ADDRESS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // ":0.0" and "unix:0" name display 0 of this machine; IBus writes "unix" for the host.
    static const QRegularExpression x11(QStringLiteral("^(?:unix)?:(\\d+)"));
    const QRegularExpressionMatch match = x11.match(display);
    const QString name =
        match.hasMatch() ? QStringLiteral("unix-%1").arg(match.captured(1)) : "unix-" + display;
    QFile file(QStringLiteral("%1/ibus/bus/%2-%3").arg(configDir, machineId, name));
    if (display.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("IBUS_ADDRESS="))
            return QString::fromUtf8(line.mid(13)).trimmed();
    return {};
}

#ifdef HRN_INPUT_METHOD_DBUS
namespace {

// The Japanese engines IBus is known to carry; their hiragana mode is where they start.
const QStringList kIbusJapaneseEngines = {"mozc-jp", "anthy", "kkc"};

QString MachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return QString::fromLatin1(file.readAll()).trimmed();
    }
    return {};
}

// Asks fcitx5 to turn on its input method (its first, the Japanese one where installed).
bool AskFcitx5() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.fcitx.Fcitx5")))
        return false;
    bus.asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
        QStringLiteral("org.fcitx.Fcitx.Controller1"), QStringLiteral("Activate")));
    return true;
}

// Asks IBus for the first Japanese engine it has, one after the other.
void AskIbus(const QDBusConnection& bus, int engine) {
    if (engine >= kIbusJapaneseEngines.size())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.IBus"), QStringLiteral("/org/freedesktop/IBus"),
        QStringLiteral("org.freedesktop.IBus"), QStringLiteral("SetGlobalEngine"));
    call << kIbusJapaneseEngines[engine];
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [bus, engine, watcher] {
        watcher->deleteLater();
        if (watcher->isError())
            AskIbus(bus, engine + 1);
    });
}

bool AskIbus() {
    const QString display = qEnvironmentVariable(
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ? "WAYLAND_DISPLAY" : "DISPLAY");
    const QString address =
        IbusAddress(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                    MachineId(), display);
    if (address.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("hrn-ibus"));
    if (!bus.isConnected())
        return false;
    AskIbus(bus, 0);
    return true;
}

} // namespace
#endif

void SwitchToHiragana(QWidget* widget) {
    if (!widget)
        return;
    widget->setAttribute(Qt::WA_InputMethodEnabled, true);
#ifdef Q_OS_WIN
    // Hiragana: native (kana) and full-width, not katakana.
    WithInputContext(widget, [](HIMC context) {
        ImmSetOpenStatus(context, TRUE);
        DWORD conversion = 0, sentence = 0;
        ImmGetConversionStatus(context, &conversion, &sentence);
        conversion &= ~static_cast<DWORD>(IME_CMODE_KATAKANA);
        conversion |= IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
        ImmSetConversionStatus(context, conversion, sentence);
    });
#elif defined(HRN_INPUT_METHOD_DBUS)
    // After the focus has reached the framework's input context: the framework acts on the
    // context that has the focus.
    QTimer::singleShot(0, widget, [target = QPointer<QWidget>(widget)] {
        if (target && target->hasFocus() && !AskFcitx5())
            AskIbus();
    });
#endif
}

} // namespace platform
