// File names and paths between the system's bytes and the texts the windows show: decoded and
// encoded in the locale's file-name encoding, so that a name that is not valid text comes back
// as the same bytes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace app
{

inline QString FromNative(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

inline std::string ToNative(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace app
