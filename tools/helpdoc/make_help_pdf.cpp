// make_help_pdf SOURCE.md OUTPUT.PDF
// Writes the help document from its Markdown source with Qt's own PDF writer, in the IPA
// faces that carry the Japanese text. The output is replaced only once it was written whole.

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <cstdio>

namespace {

// Markdown gives tables no rules; a help page reads better with them.
void RuleTables(QTextFrame* frame) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.setBorder(1);
            format.setBorderBrush(QColor(128, 128, 128));
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(4);
            format.setCellSpacing(0);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            table->setFormat(format);
        }
        RuleTables(child);
    }
}

int Fail(const QString& text) {
    std::fprintf(stderr, "make_help_pdf: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return Fail("usage: make_help_pdf SOURCE.md OUTPUT.PDF");

    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(args[1] + ": " + source.errorString());
    const QString markdown = QString::fromUtf8(source.readAll());

    QTextDocument document;
    QFont body(QStringLiteral("IPAPGothic"));
    body.setPointSizeF(10.5);
    document.setDefaultFont(body);
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    RuleTables(document.rootFrame());

    QSaveFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(args[2] + ": " + out.errorString());
    {
        QPdfWriter writer(&out);
        writer.setTitle(QStringLiteral("HOLTRANE 歩掛マスター 操作の手引き"));
        writer.setCreator(QStringLiteral("HOLTRANE"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        document.print(&writer);
    }
    if (!out.commit())
        return Fail(args[2] + ": " + out.errorString());
    return 0;
}
