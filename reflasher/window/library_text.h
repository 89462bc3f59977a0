// How texts and statuses cross to the library: texts as single-byte,
// zero-terminated copies; reply buffers of the caller's own, filled with
// blanks beforehand; every status kept as a signed 16-bit word.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A single-byte copy of `text`; QByteArray keeps a zero after the last byte.
inline QByteArray libraryText(const QString &text) { return text.toLatin1(); }

// `size` blanks and a terminating zero, for the library to write into.
inline QByteArray blankBuffer(qsizetype size) { return QByteArray(size, ' '); }

// Every byte of a buffer the library wrote into, whatever it wrote.
inline QString wholeBuffer(const QByteArray &buffer) { return QString::fromLatin1(buffer.constData(), buffer.size()); }

// The text of a buffer up to its first zero (all of it when there is none).
inline QString textUpToZero(const QString &buffer)
{
    const qsizetype end = buffer.indexOf(QChar(0));
    return end < 0 ? buffer : buffer.left(end);
}
inline QString textUpToZero(const QByteArray &buffer) { return textUpToZero(wholeBuffer(buffer)); }

// The low 16 bits of a library result, as a signed number.
inline int16_t statusWord(int32_t result) { return static_cast<int16_t>(result); }
