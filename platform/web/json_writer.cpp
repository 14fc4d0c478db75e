// SPDX-License-Identifier: MIT
// json_writer.cpp -- the bridge's JSON writer: strings escaped, numbers round-trip exact, no fixed buffers.
#include "platform/web/json_writer.h"

#include <cmath>
#include <cstdio>

namespace web {

namespace {

// the object's next key, with the comma before it when a field came before
void key_of(JsonObject& object, const char* key)
{
    // The text starts as a lone "{", so a length above 1 means a field is already there.
    if (object.text.size() > 1)
        object.text += ", ";
    // Keys are not compared with earlier ones: adding one twice writes it twice.
    object.text += json_quoted(key) + ": ";
}

}  // namespace

std::string json_quoted(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, so UTF-8 bytes from 0x80 up don't turn negative and pass the c < 0x20 test.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

void json_field(JsonObject& object, const char* key, const std::string& value)
{
    key_of(object, key);
    object.text += json_quoted(value);
}

void json_field(JsonObject& object, const char* key, const char* value)
{
    key_of(object, key);
    // The test comes first because a std::string can't be built from a null pointer.
    object.text += value ? json_quoted(value) : "null";
}

void json_field(JsonObject& object, const char* key, long value)
{
    key_of(object, key);
    object.text += std::to_string(value);
}

// The cast picks the long overload; without it this would call itself endlessly.
void json_field(JsonObject& object, const char* key, int value) { json_field(object, key, (long)value); }

void json_field(JsonObject& object, const char* key, double value)
{
    key_of(object, key);
    if (!std::isfinite(value)) {
        object.text += "null";
        return;
    }
    char number[32];
    // 17 significant digits bring back the same double: 0.1 becomes 0.10000000000000001. The
    // longest result, 24 characters, fits.
    snprintf(number, sizeof number, "%.17g", value);
    object.text += number;
}

void json_field(JsonObject& object, const char* key, const std::vector<std::string>& values)
{
    key_of(object, key);
    object.text += "[";
    for (size_t k = 0; k < values.size(); k++)
        object.text += (k ? ", " : "") + json_quoted(values[k]);
    object.text += "]";
}

// The brace goes on a copy, so object stays open for more fields.
std::string json_text(const JsonObject& object) { return object.text + "}"; }

}  // namespace web
