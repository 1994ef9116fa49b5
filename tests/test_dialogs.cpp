#include "dialogs/ConfirmLayout.h"
#include "dialogs/SharedVariables.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "support/Modal.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace testsupport;

namespace {

const QString kQuit = QStringLiteral("終了しますか？");
const QString kDeleteCategory =
    QStringLiteral("土工事\n\r \n\r指定の区分マスターを削除しますか？\n\r"
                   "関連の歩掛マスターもすべて削除されます。");

struct Shown {
    QRect label;
    QRect yes;
    QRect no;
    QSize dialog;
};

// Asks `question` and records where everything stood while it was open.
Shown AskAndMeasure(TMASSAGE_FORM& dialog, const QString& question) {
    Shown shown;
    WhenModal<TMASSAGE_FORM>([&shown](TMASSAGE_FORM& d) {
        shown = {d.LABEL->geometry(), d.BitBtn1->geometry(), d.BitBtn2->geometry(),
                 d.frameGeometry().size()};
        d.reject();
    });
    dialog.Ask(question, nullptr);
    return shown;
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void init() { ConfirmStyle = 0; }

    void layout_data();
    void layout();

    void questionShowsNoPreselected();
    void answers_data();
    void answers();
    void enterAnswersNoAfterYesHadFocus();
    void sizeFollowsEachQuestion();
    void placementLapsesAfterOneShowing();
};

void TestDialogs::layout_data() {
    QTest::addColumn<QRect>("label");
    QTest::addColumn<QSize>("button");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("contentWidth");
    QTest::addColumn<QPoint>("yes");
    QTest::addColumn<QPoint>("no");
    QTest::addColumn<QSize>("dialog");

    const QSize design(144, 33);
    QTest::newRow("design caption") << QRect(8, 8, 140, 19) << design << 1 << 360 << QPoint(51, 60)
                                    << QPoint(224, 60) << QSize(420, 159);
    QTest::newRow("wide question widens the dialog")
        << QRect(8, 8, 600, 19) << design << 1 << 619 << QPoint(167, 60) << QPoint(340, 60)
        << QSize(652, 159);
    QTest::newRow("odd width truncates the middle")
        << QRect(8, 8, 601, 19) << design << 1 << 620 << QPoint(167, 60) << QPoint(340, 60)
        << QSize(653, 159);
    QTest::newRow("content just under the button floor")
        << QRect(8, 8, 340, 19) << design << 1 << 360 << QPoint(51, 60) << QPoint(224, 60)
        << QSize(420, 159);
    QTest::newRow("content just over the button floor")
        << QRect(8, 8, 342, 19) << design << 1 << 361 << QPoint(51, 60) << QPoint(224, 60)
        << QSize(420, 159);
    QTest::newRow("four lines push the buttons down")
        << QRect(8, 8, 400, 76) << design << 1 << 419 << QPoint(67, 117) << QPoint(240, 117)
        << QSize(452, 216);
    // 120 % scaling: a tenth of the button is 17.2, both positions truncate.
    QTest::newRow("scaled form") << QRect(8, 8, 160, 22) << QSize(172, 39) << 1 << 430
                                 << QPoint(60, 69) << QPoint(267, 69) << QSize(500, 186);
    QTest::newRow("other style keeps the row from the left")
        << QRect(8, 8, 140, 19) << design << 0 << 360 << QPoint(33, 60) << QPoint(210, 60)
        << QSize(420, 159);
}

void TestDialogs::layout() {
    QFETCH(QRect, label);
    QFETCH(QSize, button);
    QFETCH(int, style);

    const ConfirmFormLayout result = LayoutConfirmForm(label, button, button, style);
    QTEST(result.contentWidth, "contentWidth");
    QTEST(result.yesButton.topLeft(), "yes");
    QTEST(result.noButton.topLeft(), "no");
    QCOMPARE(result.yesButton.size(), button);
    QCOMPARE(result.noButton.size(), button);
    QTEST(result.dialog, "dialog");
}

void TestDialogs::questionShowsNoPreselected() {
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 800, 600);
    mainWindow.show();
    TMASSAGE_FORM dialog;

    WhenModal<TMASSAGE_FORM>([](TMASSAGE_FORM& d) {
        QCOMPARE(ConfirmStyle, 1);
        QCOMPARE(d.windowTitle(), QStringLiteral("確認"));
        QCOMPARE(d.LABEL->text(), kQuit);
        QCOMPARE(d.BitBtn1->text(), QStringLiteral("はい &Y"));
        QCOMPARE(d.BitBtn2->text(), QStringLiteral("いいえ &N"));
        QVERIFY(d.BitBtn2->isVisible());
        QCOMPARE(QApplication::focusWidget(), d.BitBtn2);
        QVERIFY(d.BitBtn2->isDefault());
        QVERIFY(!d.BitBtn1->isDefault());

        const ConfirmFormLayout expected =
            LayoutConfirmForm(d.LABEL->geometry(), d.BitBtn1->size(), d.BitBtn2->size(), 1);
        QCOMPARE(d.BitBtn1->geometry(), expected.yesButton);
        QCOMPARE(d.BitBtn2->geometry(), expected.noButton);
        QCOMPARE(d.frameGeometry().size(), expected.dialog);
        QVERIFY(d.Memo1->isHidden());
        QCOMPARE(d.Memo1->width(), expected.contentWidth);
        QCOMPARE(d.Memo1->toPlainText(), kQuit);
        d.reject();
    });
    ConfirmStyle = 1;
    dialog.LABEL->setText(kQuit);
    dialog.PlaceCenteredOn(&mainWindow);
    QCOMPARE(dialog.exec(), 2);
    QCOMPARE(ConfirmStyle, 0);
}

enum Answer { Return, KeypadEnter, AltY, AltN, ClickYes, ClickNo, Escape, TitleBarClose };

void TestDialogs::answers_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("Return right away") << int(Return) << 2;
    QTest::newRow("keypad Enter right away") << int(KeypadEnter) << 2;
    QTest::newRow("Alt+Y") << int(AltY) << 1;
    QTest::newRow("Alt+N") << int(AltN) << 2;
    QTest::newRow("click yes") << int(ClickYes) << 1;
    QTest::newRow("click no") << int(ClickNo) << 2;
    QTest::newRow("Esc") << int(Escape) << 2;
    QTest::newRow("title bar close") << int(TitleBarClose) << 2;
}

void TestDialogs::answers() {
    QFETCH(int, answer);
    QFETCH(int, result);
    // One dialog for two questions: the second showing must be as ready as the first.
    TMASSAGE_FORM dialog;
    for (int round = 0; round < 2; ++round) {
        WhenModal<TMASSAGE_FORM>([answer](TMASSAGE_FORM& d) {
            // Keys go where the window system sends them: to the focused widget.
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            switch (answer) {
            case Return:
                QTest::keyClick(focus, Qt::Key_Return);
                break;
            case KeypadEnter:
                QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
                break;
            case AltY:
                QTest::keyClick(focus, Qt::Key_Y, Qt::AltModifier);
                break;
            case AltN:
                QTest::keyClick(focus, Qt::Key_N, Qt::AltModifier);
                break;
            case ClickYes:
                QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
                break;
            case ClickNo:
                QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
                break;
            case Escape:
                QTest::keyClick(focus, Qt::Key_Escape);
                break;
            case TitleBarClose:
                d.close();
                break;
            }
            // A mnemonic presses its button with a short animation before the click.
            QTRY_VERIFY(!d.isVisible());
        });
        QCOMPARE(dialog.Ask(kQuit, nullptr), result);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(ConfirmStyle, 0);
    }
}

void TestDialogs::enterAnswersNoAfterYesHadFocus() {
    TMASSAGE_FORM dialog;
    // The user tabs to the yes button and answers with Enter: the dialog would remember that
    // focus for its next question.
    WhenModal<TMASSAGE_FORM>([](TMASSAGE_FORM& d) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d.BitBtn1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    QCOMPARE(dialog.Ask(kQuit, nullptr), 1);

    WhenModal<TMASSAGE_FORM>(
        [](TMASSAGE_FORM&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
    QCOMPARE(dialog.Ask(kQuit, nullptr), 2);
}

void TestDialogs::sizeFollowsEachQuestion() {
    // One dialog, questions of different shapes in turn: each showing sizes to its own.
    TMASSAGE_FORM dialog;
    const Shown lines = AskAndMeasure(dialog, kDeleteCategory);
    const Shown wide = AskAndMeasure(dialog, QString(40, QChar(u'歩')));
    const Shown single = AskAndMeasure(dialog, kQuit);

    const int h = 33;
    for (const Shown& s : {lines, wide, single}) {
        QCOMPARE(s.yes.top(), s.label.y() + s.label.height() + h);
        QCOMPARE(s.no.top(), s.yes.top());
        QCOMPARE(s.dialog.height(), s.yes.top() + 3 * h);
        QCOMPARE(s.dialog.width(), std::max(420, s.label.x() + s.label.width() + h / 3 + h));
    }
    QVERIFY2(lines.label.height() > 3 * single.label.height(), "four lines, one label");
    QVERIFY2(wide.label.width() > 600, "wider than the button row");
    QCOMPARE(single.dialog, QSize(420, single.yes.top() + 3 * h));
}

void TestDialogs::placementLapsesAfterOneShowing() {
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 800, 600);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    TMASSAGE_FORM dialog;

    QRect shown;
    const auto answerNo = [&shown](TMASSAGE_FORM& d) {
        shown = d.frameGeometry();
        d.reject();
    };
    WhenModal<TMASSAGE_FORM>(answerNo);
    dialog.Ask(kQuit, &mainWindow);
    QCOMPARE(shown.center(), mainWindow.frameGeometry().center());
    const QRect first = shown;

    mainWindow.move(300, 250);
    QTRY_COMPARE(mainWindow.pos(), QPoint(300, 250));

    // Without a new request the dialog stays where it was.
    WhenModal<TMASSAGE_FORM>(answerNo);
    ConfirmStyle = 1;
    dialog.LABEL->setText(kQuit);
    QCOMPARE(dialog.exec(), 2);
    QCOMPARE(shown, first);

    WhenModal<TMASSAGE_FORM>(answerNo);
    dialog.Ask(kQuit, &mainWindow);
    QCOMPARE(shown.center(), mainWindow.frameGeometry().center());
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
