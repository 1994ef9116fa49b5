// The CSV export (F10) and the help document (F1) of the running program, and the built help
// document itself. Files are read back as bytes; failures are real file-system faults.

#include "app/Application.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "output/CsvExport.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "ui/DataGrid.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTabWidget>
#include <QtTest>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace testsupport;

namespace {

void FillSuite(const TestWorkspace& ws) {
    MakeEmptySuite(ws.sharedDatabase());
    RunSql(ws.sharedDatabase(),
           {"insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
            "insert into MAS_BUI (CNT, BUI, NAME_01) values (2, 20, '12\" パイプ, 長尺')",
            "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02) "
            "values (1, 10, 1, '根切り', 12345, 23456)",
            "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (2, 10, 2, '한국 工事')",
            "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, TAN, KIN_01, "
            "KIN_02) values (1, 10, 1, 101, '砕石', 1234.5, 'm3', 1500, 2000)"});
}

// Code page 932 bytes of a text, by Qt's own encoder: independent of the program's iconv path.
QByteArray Sjis(const QString& text) {
    QStringEncoder encoder("Shift_JIS");
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        qFatal("test text not in Shift_JIS");
    return bytes;
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Presses F10 and answers the save dialog: notes the proposed name, runs `meanwhile` (as a
// dialog that browses would), then types `path` relative to its folder and saves, or cancels
// when it is empty.
QString PressF10(TForm1& form, const QString& path, const std::function<void()>& meanwhile = {}) {
    QString proposed;
    WhenModal<QDialog>([&](QDialog& modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(&modal);
        QVERIFY(fileDialog);
        QDialog& dialog = modal;
        proposed = fileDialog->findChild<QLineEdit*>("fileNameEdit")->text();
        // The toolkit's texts are Japanese too.
        QStringList accept;
        const auto* box = fileDialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                accept << button->text();
        QVERIFY2(accept.size() == 1 && accept[0].contains(QStringLiteral("保存")),
                 qPrintable(accept.join('|')));
        if (meanwhile)
            meanwhile();
        if (path.isEmpty()) {
            dialog.reject();
            return;
        }
        // The folder of the path's first component that is no folder, and the rest typed.
        QString folder = QFileInfo(path).path();
        while (!QFileInfo(folder).isDir())
            folder = QFileInfo(folder).path();
        fileDialog->setDirectory(folder);
        fileDialog->findChild<QLineEdit*>("fileNameEdit")->setText(path.mid(folder.size() + 1));
        dialog.accept();
    });
    QTest::keyClick(form.PageControl1, Qt::Key_F10);
    return proposed;
}

// Sets or clears the immutable flag, which stops root as well as anyone from changing a
// file or adding to a folder.
bool SetImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// Output of a poppler-utils program, which install-deps.sh installs for this test.
QString Poppler(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s failed (poppler-utils installed?): %s", qPrintable(program),
               process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString HelpName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".PDF";
}

} // namespace

class TestOutput : public QObject {
    Q_OBJECT

private slots:
    void exportWritesTheListAsShown_data();
    void exportWritesTheListAsShown();
    void exportKeepsFormulasFromRunning();
    void exportOfNothingWritesNoFile();
    void exportFailureKeepsTheOldFile_data();
    void exportFailureKeepsTheOldFile();
    void exportOntoAFolderIsRefused();
    void helpWithoutDocumentOrViewerSaysWhichFile();
    void helpOpensTheLocalCopy_data();
    void helpOpensTheLocalCopy();
    void builtHelpDocumentIsAManual();
};

void TestOutput::exportWritesTheListAsShown_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("replacedCells");

    // BUI is a hidden column of the category grid: never written.
    QTest::newRow("categories, a quote and a comma inside a name")
        << 0 << QStringLiteral("　区分名　")
        << QByteArray::fromHex("228782222c2296bc8fcc220d0a") + // "№","名称"
               Sjis(QStringLiteral("\"1\",\"土工事\"\r\n\"2\",\"12\"\" パイプ, 長尺\"\r\n"))
        << 0;
    QTest::newRow("summaries, a text code page 932 cannot hold")
        << 1 << QStringLiteral("歩掛集計")
        << Sjis(QStringLiteral("\"№\",\"名称\",\"摘要\",\"単位\",\"原価\",\"単価\",\"番号\"\r\n"
                               "\"1\",\"根切り\",\"\",\"\",\"12,345\",\"23,456\",\"1\"\r\n"
                               "\"2\",\"?? 工事\",\"\",\"\",\"\",\"\",\"2\"\r\n"))
        << 1;
    QTest::newRow("details, amounts as the grid shows them")
        << 2 << QStringLiteral("歩掛明細")
        << Sjis(QStringLiteral(
               "\"№\",\"科目\",\"名称\",\"摘要\",\"数量\",\"単位\",\"原価\",\"単価\",\"原価金額\","
               "\"売上金額\"\r\n"
               "\"1\",\"101\",\"砕石\",\"\",\"1,234.5000\",\"m3\",\"1,500\",\"2,000\","
               "\"1,851,750\",\"2,469,000\"\r\n"))
        << 0;
}

void TestOutput::exportWritesTheListAsShown() {
    QFETCH(int, page);
    QFETCH(QString, proposed);
    QFETCH(QByteArray, bytes);
    QFETCH(int, replacedCells);

    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    QVERIFY(run.completed);
    TForm1& form = *run.form;
    for (int i = 1; i <= page; ++i)
        run.showPage(i);
    ui::DataGrid* grids[] = {form.DBGrid1, form.DBGrid8, form.DBGrid9};
    db::Dataset& list = *grids[page]->dataset();
    list.last();

    // The dialog browses to another folder and leaves the process there, as a system dialog
    // may; the name is given without extension.
    QTemporaryDir elsewhere;
    const QString saved = elsewhere.filePath("list");
    const QString shown = PressF10(form, saved, [&] { QDir::setCurrent(elsewhere.path()); });

    QCOMPARE(shown, proposed);
    QCOMPARE(QDir::currentPath(), ws.workDir());
    QCOMPARE(ReadBytes(saved + ".CSV"), bytes);
    QCOMPARE(list.recNo(), 1);
    QVERIFY(grids[page]->isVisible());
    if (replacedCells == 0) {
        QCOMPARE(run.errors, QStringList());
    } else {
        QCOMPARE(run.errors.size(), 1);
        QVERIFY2(run.errors[0].contains(QStringLiteral("%1 個のセル").arg(replacedCells)),
                 qPrintable(run.errors[0]));
    }

    // Saving again replaces the file without asking.
    PressF10(form, saved + ".CSV");
    QCOMPARE(ReadBytes(saved + ".CSV"), bytes);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.CSV"});
}

// Text cells a spreadsheet would run get an apostrophe; amounts, negative ones included, and
// the computed columns stay numbers.
void TestOutput::exportKeepsFormulasFromRunning() {
    TestWorkspace ws;
    FillSuite(ws);
    RunSql(ws.sharedDatabase(),
           {"insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, TAN_SUU, TAN, "
            "KIN_01, KIN_02) values (2, 10, 1, 102, '=HYPERLINK(\"http://x\")', '-5', 1, "
            "'@個', -1500, 0)",
            "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, TAN_SUU, TAN, "
            "KIN_01) values (3, 10, 1, 103, '+1', '\tタブ', 2, '\r', 10)"});
    ProgramRun run(ws);
    QVERIFY(run.completed);
    run.showPage(1);
    run.showPage(2);
    QTemporaryDir out;
    PressF10(*run.form, out.filePath("details.csv"));
    const QList<QByteArray> lines = ReadBytes(out.filePath("details.csv")).split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[2],
             Sjis(QStringLiteral("\"2\",\"102\",\"'=HYPERLINK(\"\"http://x\"\")\",\"'-5\","
                                 "\"1.0000\",\"'@個\",\"-1,500\",\"\",\"-1,500\",\"\"\r")));
    QCOMPARE(lines[3], Sjis(QStringLiteral("\"3\",\"103\",\"'+1\",\"'\tタブ\",\"2.0000\",\"'\r\","
                                           "\"10\",\"\",\"20\",\"\"\r")));
    QCOMPARE(run.errors, QStringList());
}

void TestOutput::exportOfNothingWritesNoFile() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    QVERIFY(run.completed);
    TForm1& form = *run.form;
    QTemporaryDir out;

    // Cancelled: nothing written, the working directory is the program's again.
    PressF10(form, QString(), [&] { QDir::setCurrent(out.path()); });
    QCOMPARE(QDir::currentPath(), ws.workDir());

    // The revision list is proposed under its tab's caption; never loaded, it writes nothing.
    run.showPage(3);
    QCOMPARE(PressF10(form, out.filePath("revision.csv")), QStringLiteral("部材単価修正"));

    // The second category has no summaries.
    run.showPage(0);
    form.dm().FDQ_1.last();
    run.showPage(1);
    QCOMPARE(form.dm().FDQ_2.recordCount(), 0);
    PressF10(form, out.filePath("empty.csv"));
    QVERIFY(form.DBGrid8->isVisible());

    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(run.errors, QStringList());
}

void TestOutput::exportFailureKeepsTheOldFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only folder") << "immutable folder";
    QTest::newRow("file read-only") << "immutable file";
    QTest::newRow("folder is a file") << "under a file";
}

void TestOutput::exportFailureKeepsTheOldFile() {
    QFETCH(QString, fault);
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    QVERIFY(run.completed);
    QTemporaryDir out;
    const QByteArray old = "\"old\",\"export\"\r\n";
    QString target = out.filePath("list.csv");
    QString locked;
    if (fault == "immutable folder" || fault == "immutable file") {
        WriteBytes(target, old);
        locked = fault == "immutable folder" ? out.path() : target;
        if (!SetImmutable(locked, true))
            QSKIP("this file system cannot make a file immutable");
    } else {
        WriteBytes(out.filePath("plain"), old);
        target = out.filePath("plain/list.csv");
    }
    const auto unlock = qScopeGuard([&] {
        if (!locked.isEmpty())
            SetImmutable(locked, false);
    });

    PressF10(*run.form, target);

    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors[0].contains(QDir::toNativeSeparators(target)), qPrintable(run.errors[0]));
    QVERIFY2(run.errors[0].contains(QStringLiteral("書き込めませんでした")),
             qPrintable(run.errors[0]));
    if (fault.startsWith("immutable"))
        QCOMPARE(ReadBytes(target), old);
    else
        QCOMPARE(ReadBytes(out.filePath("plain")), old);
    // No temporary file left behind.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QVERIFY(run.form->DBGrid1->isVisible());
    QCOMPARE(QDir::currentPath(), ws.workDir());
}

void TestOutput::exportOntoAFolderIsRefused() {
    // The save dialog itself opens a folder typed as the name; a system dialog may not.
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    QVERIFY(run.completed);
    QTemporaryDir out;
    const QString target = out.filePath("list.csv");
    QVERIFY(QDir(out.path()).mkdir("list.csv"));
    WriteBytes(target + "/inside", "kept");
    try {
        output::ExportGridToCsv(target, *run.form->DBGrid1);
        QFAIL("a folder was taken for the file");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(target)), qPrintable(e.text()));
    }
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(ReadBytes(target + "/inside"), QByteArray("kept"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestOutput::helpWithoutDocumentOrViewerSaysWhichFile() {
    // No program on the PATH to open a document with.
    QTemporaryDir emptyBin;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyBin.path()));
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    QVERIFY(run.completed);
    const QString local = QDir::toNativeSeparators(QDir(ws.workDir()).filePath(HelpName()));

    QTest::keyClick(run.form->PageControl1, Qt::Key_F1);
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors[0].contains(local) &&
                 run.errors[0].contains(QStringLiteral("見つかりません")),
             qPrintable(run.errors[0]));

    ws.writeWorkFile(HelpName(), "%PDF-1.4 local");
    QTest::keyClick(run.form->PageControl1, Qt::Key_F1);
    QCOMPARE(run.errors.size(), 2);
    QVERIFY2(run.errors[1].contains(local) &&
                 run.errors[1].contains(QStringLiteral("開けませんでした")),
             qPrintable(run.errors[1]));
}

void TestOutput::helpOpensTheLocalCopy_data() {
    QTest::addColumn<bool>("suiteFolderSet");
    QTest::addColumn<bool>("suiteHasCopy");
    QTest::addColumn<QByteArray>("opened");
    QTest::newRow("no suite folder: the local copy, not copied")
        << false << true << QByteArray("local");
    QTest::newRow("suite folder: refreshed from there") << true << true << QByteArray("suite");
    QTest::newRow("suite folder without it: the older local copy")
        << true << false << QByteArray("local");
}

void TestOutput::helpOpensTheLocalCopy() {
    QFETCH(bool, suiteFolderSet);
    QFETCH(bool, suiteHasCopy);
    QFETCH(QByteArray, opened);

    // A stand-in for the desktop's opener, first on the PATH: it records what it was given.
    QTemporaryDir bin;
    const QString record = bin.filePath("opened.txt");
    {
        QFile opener(bin.filePath("xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(record) +
                     ".part\"\nmv \"" + QFile::encodeName(record) + ".part\" \"" +
                     QFile::encodeName(record) + "\"\n");
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    QVERIFY(run.completed);
    ws.writeWorkFile(HelpName(), "%PDF-1.4 local");
    QTemporaryDir suite;
    if (suiteHasCopy)
        WriteBytes(suite.filePath(HelpName()), "%PDF-1.4 suite");
    if (suiteFolderSet)
        run.dm.SuiteFolder = suite.path();

    // The dialog of an export browsed elsewhere before.
    QTemporaryDir elsewhere;
    PressF10(*run.form, QString(), [&] { QDir::setCurrent(elsewhere.path()); });
    QTest::keyClick(run.form->PageControl1, Qt::Key_F1);

    QCOMPARE(run.errors, QStringList());
    const QString local = QDir(ws.workDir()).filePath(HelpName());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QCOMPARE(ReadBytes(record).trimmed(), QFile::encodeName(local));
    QCOMPARE(ReadBytes(local), "%PDF-1.4 " + opened);
    QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath(HelpName())));
}

void TestOutput::builtHelpDocumentIsAManual() {
    const QString pdf = QStringLiteral(HRN_HELP_PDF);
    QVERIFY2(QFileInfo(pdf).isFile(), HRN_HELP_PDF);
    const QString source = QString::fromUtf8(ReadBytes(QStringLiteral(HRN_HELP_SOURCE)));
    // Ideographic blanks included: the text tool may turn them into plain ones.
    static const QRegularExpression space(QStringLiteral("\\s+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const auto squeezed = [](QString text) { return text.remove(space); };

    // Its pages as text, and the document's own data.
    QStringList pages = Poppler("pdftotext", {"-layout", pdf, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // after the last page's form feed
    QVERIFY(pages.size() >= 10);
    QVERIFY(ReadBytes(pdf).contains("/Lang (ja)"));
    const QString info = Poppler("pdfinfo", {pdf});
    QVERIFY2(info.contains(QStringLiteral("歩掛マスター 操作の手引き")), qPrintable(info));
    QVERIFY2(!Poppler("pdffonts", {pdf}).contains(QRegularExpression(" no +(yes|no) +(yes|no) ")),
             "a font is not embedded");

    // The cover: product, version of this build, build date.
    QVERIFY2(squeezed(pages[0]).contains("HOLTRANE") &&
                 squeezed(pages[0]).contains(QStringLiteral("バージョン" HRN_VERSION)) &&
                 pages[0].contains(QRegularExpression(QStringLiteral("\\d{4}年\\d+月\\d+日"))),
             qPrintable(pages[0]));

    // The headings of the source, chapters and their sections, in order.
    struct Heading {
        int depth;
        QString title;
    };
    QList<Heading> headings;
    static const QRegularExpression heading(QStringLiteral("^(##|###) (.+)$"),
                                            QRegularExpression::MultilineOption);
    for (auto it = heading.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        headings.append({int(m.captured(1).size()) - 1, m.captured(2).trimmed()});
    }
    QVERIFY(headings.size() >= 20);

    // Bookmarks: 目次, then every chapter with its sections below it, each pointing at the
    // page that shows its heading.
    const QString xml = Poppler("pdftohtml", {"-xml", "-i", "-q", "-stdout", pdf});
    QList<Heading> bookmarks;
    QList<int> bookmarkPages;
    int depth = 0;
    static const QRegularExpression outlineToken(
        QStringLiteral("<outline>|</outline>|<item page=\"(\\d+)\">([^<]*)</item>"));
    for (auto it = outlineToken.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == "<outline>") {
            ++depth;
        } else if (m.captured(0) == "</outline>") {
            --depth;
        } else {
            bookmarks.append({depth, m.captured(2).trimmed()});
            bookmarkPages.append(m.captured(1).toInt());
        }
    }
    QVERIFY2(!bookmarks.isEmpty(), "no bookmarks");
    QCOMPARE(bookmarks.first().title, QStringLiteral("目次"));
    QCOMPARE(bookmarks.size(), headings.size() + 1);
    for (qsizetype i = 0; i < headings.size(); ++i) {
        const Heading& b = bookmarks[i + 1];
        QCOMPARE(b.title, headings[i].title);
        QCOMPARE(b.depth, headings[i].depth);
        const int page = bookmarkPages[i + 1];
        QVERIFY(page >= 1 && page <= pages.size());
        QVERIFY2(squeezed(pages[page - 1]).contains(squeezed(b.title)), qPrintable(b.title));
    }

    // The 目次: every heading with the page its bookmark goes to, on the pages before the
    // first chapter.
    const int firstChapter = bookmarkPages[1];
    QStringList tocLines;
    for (int p = 1; p < firstChapter - 1; ++p)
        tocLines += pages[p].split('\n');
    static const QRegularExpression entry(
        QStringLiteral("^\\s*(\\S.*?)\\s*\\.{2,}\\s*(\\d+)\\s*$"));
    QStringList toc;
    for (const QString& line : std::as_const(tocLines))
        if (const auto m = entry.match(line); m.hasMatch())
            toc << squeezed(m.captured(1)) + " " + m.captured(2);
    QStringList expected;
    for (qsizetype i = 0; i < headings.size(); ++i)
        expected << squeezed(headings[i].title) + " " + QString::number(bookmarkPages[i + 1]);
    QCOMPARE(toc, expected);

    // Running heads and feet on every page after the cover: product, page of all pages.
    for (int p = 1; p < pages.size(); ++p) {
        const QString page = pages[p].trimmed();
        QVERIFY2(page.startsWith("HOLTRANE"), qPrintable(page.left(80)));
        QVERIFY2(page.endsWith(QStringLiteral("%1 / %2").arg(p + 1).arg(pages.size())),
                 qPrintable(page.right(40)));
    }

    // Every picture the text names: taken by the build, in the document at its size, on the
    // page of its numbered caption.
    QStringList imageRows = Poppler("pdfimages", {"-list", pdf}).split('\n');
    static const QRegularExpression picture(QStringLiteral("!\\[([^\\]]*)\\]\\(([^)]+\\.png)\\)"));
    int number = 0;
    for (auto it = picture.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        ++number;
        const QImage shot(QDir(QStringLiteral(HRN_HELP_SCREENS)).filePath(m.captured(2)));
        QVERIFY2(!shot.isNull(), qPrintable(m.captured(2)));
        const QString caption =
            squeezed(QStringLiteral("図 %1　%2").arg(number).arg(m.captured(1)));
        int captionPage = 0;
        for (int p = 0; p < pages.size() && !captionPage; ++p)
            if (squeezed(pages[p]).contains(caption))
                captionPage = p + 1;
        QVERIFY2(captionPage > 0, qPrintable(caption));
        const QRegularExpression row(QStringLiteral("^\\s*%1\\s+\\d+\\s+image\\s+%2\\s+%3\\s")
                                         .arg(captionPage)
                                         .arg(shot.width())
                                         .arg(shot.height()));
        QVERIFY2(!imageRows.filter(row).isEmpty(),
                 qPrintable(QStringLiteral("%1 (%2×%3) not on page %4")
                                .arg(m.captured(2))
                                .arg(shot.width())
                                .arg(shot.height())
                                .arg(captionPage)));
    }
    QVERIFY(number >= 10);
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestOutput test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_output.moc"
