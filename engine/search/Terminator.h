#pragma once

namespace vendrik {

// What ends the value removed after a garbage header.
enum class Terminator { None, Angle, DoubleQuote, SingleQuote, Space };

// The byte that ends a value with `terminator`; '\0' for None.
constexpr char TerminatorByte(Terminator terminator)
{
    switch (terminator) {
    case Terminator::Angle:
        return '>';
    case Terminator::DoubleQuote:
        return '"';
    case Terminator::SingleQuote:
        return '\'';
    case Terminator::Space:
        return ' ';
    case Terminator::None:
        break;
    }
    return '\0';
}

} // namespace vendrik
