#include "PdfText.h"

#include <QHash>
#include <QRegularExpression>
#include <QtEndian>
#include <map>

namespace testsupport {

namespace {

struct PdfObject {
    qsizetype start = 0; // of "N 0 obj"
    QByteArray dict;     // up to "stream" or "endobj"
    QByteArray stream;   // raw stream bytes, if any
};

using Objects = std::map<int, PdfObject>;

QByteArray Inflate(const QByteArray& data) {
    // qUncompress wants the expected size in front; it grows its buffer when that is short.
    QByteArray prefixed(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size() * 4 + 1024), prefixed.data());
    return qUncompress(prefixed + data);
}

int IntAfter(const QByteArray& dict, const char* key, const Objects& objects) {
    const QRegularExpression re(QString::fromLatin1(key) + R"(\s+(\d+)(\s+(\d+)\s+R)?)");
    const auto m = re.match(QString::fromLatin1(dict));
    if (!m.hasMatch())
        return -1;
    if (m.captured(2).isEmpty())
        return m.captured(1).toInt();
    const auto it = objects.find(m.captured(1).toInt());
    return it == objects.end() ? -1 : it->second.dict.trimmed().toInt();
}

// The object a key of a dictionary refers to ("/Key N 0 R"); -1 when there is none.
int Reference(const QByteArray& dict, const char* key) {
    const QRegularExpression re(QString::fromLatin1(key) + R"(\s+(\d+)\s+0\s+R)");
    const auto m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString Problem(PdfCheck& check, const QString& text) {
    check.problem = text;
    return text;
}

// Glyph code to text, from a ToUnicode CMap.
struct CMap {
    int codeBytes = 2;
    QHash<uint, QString> map;
};

QString Utf16Hex(const QByteArray& hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    QString out;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out += QChar(static_cast<char16_t>((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
    return out;
}

CMap ParseCMap(const QByteArray& text) {
    CMap cmap;
    const QRegularExpression space(R"(begincodespacerange\s*<([0-9A-Fa-f]+)>)");
    if (const auto m = space.match(QString::fromLatin1(text)); m.hasMatch())
        cmap.codeBytes = static_cast<int>(m.captured(1).size() / 2);
    const QRegularExpression block(R"(begin(bfchar|bfrange)(.*?)end\1)",
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression hex(R"(<([0-9A-Fa-f]*)>|\[|\])");
    for (auto b = block.globalMatch(QString::fromLatin1(text)); b.hasNext();) {
        const auto blockMatch = b.next();
        QList<QByteArray> tokens;
        for (auto t = hex.globalMatch(blockMatch.captured(2)); t.hasNext();) {
            const auto tm = t.next();
            tokens << (tm.captured(1).isNull() ? tm.captured(0).toLatin1()
                                               : tm.captured(1).toLatin1());
        }
        if (blockMatch.captured(1) == "bfchar") {
            for (qsizetype i = 0; i + 1 < tokens.size(); i += 2)
                cmap.map.insert(tokens[i].toUInt(nullptr, 16), Utf16Hex(tokens[i + 1]));
            continue;
        }
        for (qsizetype i = 0; i + 2 < tokens.size();) {
            const uint lo = tokens[i].toUInt(nullptr, 16);
            const uint hi = tokens[i + 1].toUInt(nullptr, 16);
            if (tokens[i + 2] == "[") {
                qsizetype j = i + 3;
                for (uint code = lo; j < tokens.size() && tokens[j] != "]"; ++code, ++j)
                    cmap.map.insert(code, Utf16Hex(tokens[j]));
                i = j + 1;
            } else {
                const QString first = Utf16Hex(tokens[i + 2]);
                for (uint code = lo; code <= hi && !first.isEmpty(); ++code) {
                    QString s = first;
                    s[s.size() - 1] = QChar(static_cast<char16_t>(s.back().unicode() + code - lo));
                    cmap.map.insert(code, s);
                }
                i += 3;
            }
        }
    }
    return cmap;
}

QString Decode(const CMap* cmap, const QByteArray& codes) {
    QString out;
    if (!cmap)
        return QString::fromLatin1(codes);
    for (qsizetype i = 0; i + cmap->codeBytes <= codes.size(); i += cmap->codeBytes) {
        uint code = 0;
        for (int k = 0; k < cmap->codeBytes; ++k)
            code = (code << 8) | uchar(codes[i + k]);
        out += cmap->map.value(code);
    }
    return out;
}

// The text shown by one content stream: hex strings and literal strings inside BT ... ET,
// each read through the font the last Tf chose. A marked span with ActualText stands for
// that text instead of its glyphs (Qt draws a synthesized bold face twice, the second time
// inside an empty ActualText span).
QString ContentText(const QByteArray& content, const QHash<QByteArray, CMap>& fonts) {
    static const QRegularExpression token(
        R"(/([^\s/<>\[\]()]+)\s+[-\d.]+\s+Tf|<([0-9A-Fa-f\s]*)>|\(((?:\\.|[^\\)])*)\))"
        R"(|/ActualText\s*<([0-9A-Fa-f]*)>\s*>>\s*BDC|\b(BDC|BMC|EMC|ET)\b)");
    QString text;
    const CMap* font = nullptr;
    int depth = 0;
    int actualTextDepth = -1; // the span whose glyphs are replaced, -1 when none
    for (auto it = token.globalMatch(QString::fromLatin1(content)); it.hasNext();) {
        const auto m = it.next();
        const bool shown = actualTextDepth < 0;
        if (!m.captured(1).isNull()) {
            const auto f = fonts.constFind(m.captured(1).toLatin1());
            font = f == fonts.constEnd() ? nullptr : &f.value();
        } else if (!m.captured(2).isNull()) {
            if (shown)
                text += Decode(font, QByteArray::fromHex(m.captured(2).toLatin1()));
        } else if (!m.captured(3).isNull()) {
            if (shown)
                text += Decode(font, m.captured(3).toLatin1());
        } else if (!m.captured(4).isNull()) {
            ++depth;
            if (shown) {
                actualTextDepth = depth;
                text += QString(Utf16Hex(m.captured(4).toLatin1())).remove(QChar(0xFEFF));
            }
        } else if (m.captured(5) == "EMC") {
            if (depth == actualTextDepth)
                actualTextDepth = -1;
            depth = qMax(0, depth - 1);
        } else if (m.captured(5) == "ET") {
            text += QLatin1Char('\n');
        } else {
            ++depth;
        }
    }
    return text;
}

} // namespace

PdfCheck ReadPdf(const QByteArray& pdf) {
    PdfCheck check;
    if (!pdf.startsWith("%PDF-1.")) {
        Problem(check, "no %PDF-1.x header");
        return check;
    }
    if (!pdf.trimmed().endsWith("%%EOF")) {
        Problem(check, "no %%EOF at the end");
        return check;
    }

    // The objects, as the cross-reference table finds them.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype xref =
        startxref < 0 ? -1 : pdf.mid(startxref + 9, 24).trimmed().split('\n')[0].toLongLong();
    if (xref <= 0 || !pdf.mid(xref).startsWith("xref")) {
        Problem(check, "startxref does not point at a cross-reference table");
        return check;
    }
    Objects objects;
    {
        const QList<QByteArray> lines =
            pdf.mid(xref, pdf.indexOf("trailer", xref) - xref).split('\n');
        int number = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> parts = lines[i].trimmed().split(' ');
            if (parts.size() == 2) {
                number = parts[0].toInt();
                continue;
            }
            if (parts.size() != 3)
                continue;
            const int objectNumber = number++;
            if (parts[2] != "n")
                continue;
            const qsizetype offset = parts[0].toLongLong();
            const QByteArray head = QByteArray::number(objectNumber) + " 0 obj";
            if (pdf.mid(offset, head.size()) != head) {
                Problem(check, QStringLiteral("object %1 is not at its offset").arg(objectNumber));
                return check;
            }
            PdfObject object;
            object.start = offset;
            const qsizetype end = pdf.indexOf("endobj", offset);
            const qsizetype streamAt = pdf.indexOf("stream", offset);
            const bool hasStream = streamAt >= 0 && streamAt < end;
            object.dict =
                pdf.mid(offset + head.size(), (hasStream ? streamAt : end) - offset - head.size());
            if (hasStream) {
                qsizetype data = streamAt + 6;
                if (pdf[data] == '\r')
                    ++data;
                if (pdf[data] == '\n')
                    ++data;
                object.stream = pdf.mid(data); // cut to its length below
            }
            objects[objectNumber] = object;
        }
    }
    if (objects.empty()) {
        Problem(check, "empty cross-reference table");
        return check;
    }
    for (auto& [number, object] : objects) {
        if (object.stream.isNull())
            continue;
        const int length = IntAfter(object.dict, "/Length", objects);
        if (length < 0 || length > object.stream.size()) {
            Problem(check, QStringLiteral("object %1: stream without a usable length").arg(number));
            return check;
        }
        object.stream.truncate(length);
        if (!pdf.mid(object.start).contains("endstream")) {
            Problem(check, QStringLiteral("object %1: no endstream").arg(number));
            return check;
        }
        if (object.dict.contains("/FlateDecode")) {
            object.stream = Inflate(object.stream);
            if (object.stream.isEmpty()) {
                Problem(check, QStringLiteral("object %1: stream does not inflate").arg(number));
                return check;
            }
        }
    }

    // Fonts by resource name, with their ToUnicode maps.
    QHash<QByteArray, CMap> fonts;
    static const QRegularExpression fontDict(R"(/Font\s*<<(.*?)>>)",
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression entry(R"(/([^\s/<>]+)\s+(\d+)\s+0\s+R)");
    for (const auto& [number, object] : objects) {
        for (auto f = fontDict.globalMatch(QString::fromLatin1(object.dict)); f.hasNext();) {
            for (auto e = entry.globalMatch(f.next().captured(1)); e.hasNext();) {
                const auto em = e.next();
                const auto font = objects.find(em.captured(2).toInt());
                if (font == objects.end())
                    continue;
                const auto cmap = objects.find(Reference(font->second.dict, "/ToUnicode"));
                if (cmap != objects.end())
                    fonts.insert(em.captured(1).toLatin1(), ParseCMap(cmap->second.stream));
            }
        }
    }

    // The pages in the order of the page tree, and their text.
    static const QRegularExpression pagesType(R"(/Type\s*/Pages\b)");
    static const QRegularExpression kids(R"(/Kids\s*\[([^\]]*)\])");
    static const QRegularExpression ref(R"((\d+)\s+0\s+R)");
    for (const auto& [number, object] : objects) {
        const QString dict = QString::fromLatin1(object.dict);
        if (!pagesType.match(dict).hasMatch())
            continue;
        for (auto k = ref.globalMatch(kids.match(dict).captured(1)); k.hasNext();) {
            const auto page = objects.find(k.next().captured(1).toInt());
            if (page == objects.end() || !page->second.dict.contains("/Page")) {
                Problem(check, "a page of the page tree is missing");
                return check;
            }
            ++check.pages;
            const auto content = objects.find(Reference(page->second.dict, "/Contents"));
            if (content != objects.end())
                check.text += ContentText(content->second.stream, fonts);
        }
    }
    if (check.pages == 0)
        Problem(check, "no pages");
    return check;
}

} // namespace testsupport
