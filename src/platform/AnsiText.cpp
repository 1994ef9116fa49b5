#include "AnsiText.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <algorithm>
#include <cerrno>
#include <iconv.h>
#endif

namespace platform {

namespace {

void setOk(bool* ok, bool value) {
    if (ok)
        *ok = value;
}

#ifndef Q_OS_WIN

// Length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
qsizetype utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Runs iconv over the whole input. An input sequence it cannot convert is skipped (the
// length the callback gives) and replaced by the callback's bytes; the result tells
// whether that happened.
template <typename SkipLength>
bool convert(const char* to, const char* from, const QByteArray& in, QByteArray& out,
             const QByteArray& replacement, SkipLength skipLength) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool clean = true;
    QByteArray buffer(in.size() * 2 + 16, Qt::Uninitialized);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = static_cast<size_t>(buffer.size());
        const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(outLeft));
        if (result != static_cast<size_t>(-1) || error == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end of the input.
        clean = false;
        out.append(replacement);
        const size_t skip = std::min(static_cast<size_t>(skipLength(*inPtr)), inLeft);
        inPtr += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return clean;
}

#endif

} // namespace

QByteArray ToCp932(const QString& text, bool* ok) {
    if (text.isEmpty()) {
        setOk(ok, true);
        return {};
    }
#ifdef Q_OS_WIN
    // Best-fit mapping stays on: it is what turns the JIS forms such as 〜 into code page 932.
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int wideLength = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    const int size =
        WideCharToMultiByte(932, 0, wide, wideLength, nullptr, 0, nullptr, &usedDefault);
    QByteArray out(size, Qt::Uninitialized);
    usedDefault = FALSE;
    if (size > 0)
        WideCharToMultiByte(932, 0, wide, wideLength, out.data(), size, nullptr, &usedDefault);
    setOk(ok, size > 0 && !usedDefault);
    return out;
#else
    // A lone surrogate would leave toUtf8() as a silent "?".
    const bool valid = text.isValidUtf16();
    QByteArray out;
    const bool clean = convert("CP932", "UTF-8", text.toUtf8(), out, QByteArrayLiteral("?"),
                               [](char lead) { return utf8SequenceLength(lead); });
    setOk(ok, valid && clean);
    return out;
#endif
}

QString FromCp932(const QByteArray& bytes, bool* ok) {
    if (bytes.isEmpty()) {
        setOk(ok, true);
        return {};
    }
#ifdef Q_OS_WIN
    const int byteLength = static_cast<int>(bytes.size());
    int size =
        MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.constData(), byteLength, nullptr, 0);
    const bool clean = size > 0;
    const DWORD flags = clean ? MB_ERR_INVALID_CHARS : 0;
    if (!clean)
        size = MultiByteToWideChar(932, 0, bytes.constData(), byteLength, nullptr, 0);
    QString out(size, Qt::Uninitialized);
    if (size > 0)
        MultiByteToWideChar(932, flags, bytes.constData(), byteLength,
                            reinterpret_cast<wchar_t*>(out.data()), size);
    setOk(ok, clean);
    return out;
#else
    QByteArray utf8;
    const bool clean = convert("UTF-8", "CP932", bytes, utf8, QByteArrayLiteral("\xEF\xBF\xBD"),
                               [](char) { return 1; });
    setOk(ok, clean);
    return QString::fromUtf8(utf8);
#endif
}

} // namespace platform
