#pragma once

// What the binary form's object stream is made of, shared by its readers and writers.

#include <QByteArrayView>
#include <QString>

namespace orv::editor::form {

enum ValueCode : quint8 {
    vaNull = 0,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String,
    vaDouble,
};

enum ObjectFlag : quint8 { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

inline constexpr QByteArrayView Signature("TPF0");
inline constexpr int MaxDepth = 64;
inline constexpr quint16 ResourceType = 0x000A;
inline constexpr quint16 ResourceFlags = 0x1030;

// Failures inside the converters unwind to their entry points, which turn them into results.
struct ConvertError
{
    QString text;
    int code = 0;
};

} // namespace orv::editor::form
