// SPDX-License-Identifier: MIT
// json_writer.h -- a small JSON writer for the bridge's answers to the page: one object of named strings, numbers and lists of strings.
#ifndef ORVANEL_PLATFORM_WEB_JSON_WRITER_H
#define ORVANEL_PLATFORM_WEB_JSON_WRITER_H

#include <string>
#include <vector>

namespace web {

// one JSON object being written: fields are added in order, json_text closes it
struct JsonObject {
    std::string text = "{";
};

// text as a JSON string: quotes, backslashes and control characters escaped, other bytes as they are
std::string json_quoted(const std::string& text);

// the field key: a string
void json_field(JsonObject& object, const char* key, const std::string& value);
// the field key: a string (char text; a null pointer is JSON's null)
void json_field(JsonObject& object, const char* key, const char* value);
// the field key: a whole number
void json_field(JsonObject& object, const char* key, long value);
// the field key: a whole number
void json_field(JsonObject& object, const char* key, int value);
// the field key: a number, round-trip exact; NaN and the infinities, which JSON lacks, as null
void json_field(JsonObject& object, const char* key, double value);
// the field key: a list of strings
void json_field(JsonObject& object, const char* key, const std::vector<std::string>& values);

// the object's JSON text, closed
std::string json_text(const JsonObject& object);

}  // namespace web

#endif
