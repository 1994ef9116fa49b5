#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// What a test can check of a PDF file without a PDF library.
struct PdfCheck {
    QString problem; // empty when the file's structure holds
    int pages = 0;
    QString text; // the text of all pages, in content order
};

// Checks the file's header, trailer and cross-reference table (every entry points at its
// object) and pulls the text out of the page contents through the fonts' ToUnicode maps:
// enough for the PDFs Qt's writer makes (Flate streams, hex-coded glyph strings).
PdfCheck ReadPdf(const QByteArray& pdf);

} // namespace testsupport
