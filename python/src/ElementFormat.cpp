#include "ElementFormat.h"

#include <cstring>

namespace {

using heatmap::ElementType;

struct Code {
    char letter;
    ElementType type;
    std::size_t standardSize;   // under '<', '>', '=' and '!'
    std::size_t nativeSize;     // under '@' or no prefix: the C type's, which is where 'l' differs
};

// numpy's buffers use 'l' for int64 on LP64 systems and 'q' elsewhere, so the integer type comes
// from the item size, checked against the code's size rather than taken from the letter alone.
const Code kCodes[] = {
    {'?', ElementType::Bool, 1, sizeof(bool)},
    {'b', ElementType::Int8, 1, sizeof(signed char)},
    {'B', ElementType::UInt8, 1, sizeof(unsigned char)},
    {'h', ElementType::Int16, 2, sizeof(short)},
    {'H', ElementType::UInt16, 2, sizeof(unsigned short)},
    {'i', ElementType::Int32, 4, sizeof(int)},
    {'I', ElementType::UInt32, 4, sizeof(unsigned int)},
    {'l', ElementType::Int32, 4, sizeof(long)},
    {'L', ElementType::UInt32, 4, sizeof(unsigned long)},
    {'q', ElementType::Int64, 8, sizeof(long long)},
    {'Q', ElementType::UInt64, 8, sizeof(unsigned long long)},
    {'e', ElementType::Float16, 2, 2},
    {'f', ElementType::Float32, 4, sizeof(float)},
    {'d', ElementType::Float64, 8, sizeof(double)},
};

bool isSigned(ElementType type) {
    return type == ElementType::Int8 || type == ElementType::Int16 || type == ElementType::Int32 ||
           type == ElementType::Int64;
}

// The integer type of the code's signedness and the item's size ('l' of 8 bytes is int64).
ElementType sized(ElementType type, std::size_t bytes) {
    const bool signedType = isSigned(type);
    switch (bytes) {
    case 1: return signedType ? ElementType::Int8 : ElementType::UInt8;
    case 2: return signedType ? ElementType::Int16 : ElementType::UInt16;
    case 4: return signedType ? ElementType::Int32 : ElementType::UInt32;
    default: return signedType ? ElementType::Int64 : ElementType::UInt64;
    }
}

// What a format no code above matches holds, in numpy's names where numpy makes such buffers.
std::string refusal(const std::string& body, std::size_t itemSize) {
    const std::string bits = std::to_string(8 * itemSize);
    if (body.size() == 2 && body[0] == 'Z')
        return "complex numbers (complex" + bits + "); heatmap paints real ones";
    if (body == "g") return "floats of another size (float" + bits + "); heatmap reads 16-, 32- and 64-bit ones";
    if (body == "O") return "Python objects (object); heatmap paints numbers";
    if (!body.empty() && (body.back() == 's' || body.back() == 'w' || body.back() == 'c'))
        return "strings (buffer format '" + body + "'); heatmap paints numbers";
    if (!body.empty() && body[0] == 'T')
        return "records of fields (a structured dtype); heatmap paints arrays of one number type";
    return "values of a type heatmap does not read (buffer format '" + body + "')";
}

}  // namespace

std::variant<ElementFormat, std::string> ElementFormat::parse(const char* format, std::size_t itemSize) {
    const std::string text = format ? format : "B";
    // strchr would find a NUL too, hence the test for an empty text first.
    const bool prefixed = !text.empty() && std::strchr("@=<>!", text[0]) != nullptr;
    const char prefix = prefixed ? text[0] : '@';
    const std::string body = text.substr(prefixed ? 1 : 0);
    const Code* code = nullptr;
    if (body.size() == 1)
        for (const Code& candidate : kCodes)
            if (candidate.letter == body[0]) code = &candidate;
    if (!code) return refusal(body, itemSize);
    const std::size_t expected = prefix == '@' ? code->nativeSize : code->standardSize;
    if (itemSize != expected)
        return "items of " + std::to_string(itemSize) + " bytes where buffer format '" + text + "' has " +
               std::to_string(expected) + "; heatmap reads the sizes the format gives";
    ElementFormat element;
    const bool integer = code->type != ElementType::Bool && code->type != ElementType::Float16 &&
                         code->type != ElementType::Float32 && code->type != ElementType::Float64;
    element.type = integer ? sized(code->type, itemSize) : code->type;
    if (prefix == '<') element.byteOrder = heatmap::ByteOrder::Little;
    if (prefix == '>' || prefix == '!') element.byteOrder = heatmap::ByteOrder::Big;
    return element;
}
