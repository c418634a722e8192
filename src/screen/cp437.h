// Screen text written in the source as it looks on screen: a UTF-8
// literal with the suffix _cp437 becomes, at compile time, the zero-ended
// code-page-437 bytes of the same text.
//
//     const char* row = "█   █   █   ███ █████"_cp437;
//
// Printable ASCII passes through; the box-drawing glyphs and the full
// block that the screens use become their single bytes. Anything else (a
// control byte, another glyph, broken UTF-8) stops the build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

namespace cp437 {

// The glyphs outside ASCII that the screens use.
struct Glyph {
    char32_t codePoint;
    std::uint8_t byte;
};

inline constexpr Glyph screenGlyphs[] = {
    {U'│', 0xB3}, {U'┤', 0xB4}, {U'╕', 0xB8}, {U'║', 0xBA}, {U'╗', 0xBB}, {U'╝', 0xBC},
    {U'╛', 0xBE}, {U'├', 0xC3}, {U'─', 0xC4}, {U'┼', 0xC5}, {U'╚', 0xC8}, {U'╔', 0xC9},
    {U'═', 0xCD}, {U'╧', 0xCF}, {U'╤', 0xD1}, {U'╘', 0xD4}, {U'╒', 0xD5}, {U'█', 0xDB},
};

// Never defined: a conversion that reaches one of these cannot be a
// constant expression, so the compiler reports the offending literal.
void glyphOutsideTheScreenSet();
void brokenUtf8InScreenText();

template <std::size_t N>
struct Utf8Literal {
    char text[N] = {};
    consteval Utf8Literal(const char (&literal)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
};

struct Decoded {
    char32_t codePoint;
    std::size_t length;  // bytes of UTF-8 taken
};

// The helpers below are constexpr, not consteval: they run only inside the
// consteval conversion, and clang 14 refuses a consteval call whose
// argument is the conversion's own loop counter.
constexpr bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// One code point from text[i]; the literal's final zero byte bounds it.
template <std::size_t N>
constexpr Decoded decode(const char (&text)[N], std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length >= N) brokenUtf8InScreenText();
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(text[i + k])) brokenUtf8InScreenText();
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    return {codePoint, length};
}

constexpr std::uint8_t byteFor(char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint <= 0x7E) return static_cast<std::uint8_t>(codePoint);
    for (const Glyph& glyph : screenGlyphs)
        if (glyph.codePoint == codePoint) return glyph.byte;
    glyphOutsideTheScreenSet();
    return 0;
}

// Bytes of the converted text, without its zero byte.
template <Utf8Literal S>
consteval std::size_t convertedLength() {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < sizeof S.text; ++count) {
        Decoded d = decode(S.text, i);
        byteFor(d.codePoint);
        i += d.length;
    }
    return count;
}

template <std::size_t M>
struct Converted {
    char bytes[M + 1];
};

template <Utf8Literal S>
consteval Converted<convertedLength<S>()> convert() {
    Converted<convertedLength<S>()> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < sizeof S.text; ++o) {
        Decoded d = decode(S.text, i);
        out.bytes[o] = static_cast<char>(byteFor(d.codePoint));
        i += d.length;
    }
    out.bytes[o] = '\0';
    return out;
}

template <Utf8Literal S>
inline constexpr auto converted = convert<S>();

// True when the literal converts; lets a test show that the others fail.
template <Utf8Literal S>
concept Convertible = requires { typename Converted<convertedLength<S>()>; };

}  // namespace cp437

template <cp437::Utf8Literal S>
consteval const char* operator""_cp437() {
    return cp437::converted<S>.bytes;
}

}  // namespace qz
