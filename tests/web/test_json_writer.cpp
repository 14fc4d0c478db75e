// SPDX-License-Identifier: MIT
// test_json_writer.cpp -- the bridge's JSON writer: escaping, numbers, lists, and answers longer than any fixed buffer.
#include "platform/web/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// the text of an object of one string field
std::string one_string(const std::string& value)
{
    web::JsonObject o;
    web::json_field(o, "k", value);
    return web::json_text(o);
}

// the text of an object of one number field
std::string one_number(double value)
{
    web::JsonObject o;
    web::json_field(o, "k", value);
    return web::json_text(o);
}

}  // namespace

TEST(JsonWriter, StringsAreEscapedSoThatTheyParse)
{
    // The expected texts are mostly raw strings, so a backslash in them is one the writer must
    // produce. The case with a zero byte passes its length, 8, since the constructor would
    // otherwise stop at that byte.
    const struct {
        std::string in, out;
    } cases[] = {
        {"", R"({"k": ""})"},
        {"46.55 N, 7.98 E", R"({"k": "46.55 N, 7.98 E"})"},
        {"a \"quoted\" name", R"({"k": "a \"quoted\" name"})"},
        {"C:\\tiles\\", R"({"k": "C:\\tiles\\"})"},
        {"two\nlines\tand a bell\a", R"({"k": "two\u000alines\u0009and a bell\u0007"})"},
        {std::string("nul\0byte", 8), R"({"k": "nul\u0000byte"})"},
        {"del\x7f", R"({"k": "del\u007f"})"},
        {"257 \xc3\x97 257 m\xc2\xb2", "{\"k\": \"257 \xc3\x97 257 m\xc2\xb2\"}"},  // UTF-8 kept as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(one_string(c.in), c.out) << c.in;
}

TEST(JsonWriter, NumbersRoundTripAndNonFiniteIsNull)
{
    // One third has no exact short decimal form, so it comes back equal only if the writer prints
    // enough digits.
    for (double v : {0.0, -12.5, 11.76, 78.125, 1.0 / 3.0, 6.02214076e23, -1e-300}) {
        std::string text = one_number(v);
        // The prefix is six characters long. It is asserted because the next line starts reading
        // right after it, and strtod then stops at the closing brace.
        ASSERT_EQ(text.compare(0, 6, "{\"k\": "), 0) << text;
        EXPECT_EQ(std::strtod(text.c_str() + 6, nullptr), v) << text;
    }
    // JSON has no notation for NaN or infinity, so these must come out as null.
    EXPECT_EQ(one_number(std::nan("")), R"({"k": null})");
    EXPECT_EQ(one_number(std::numeric_limits<double>::infinity()), R"({"k": null})");
    EXPECT_EQ(one_number(-std::numeric_limits<double>::infinity()), R"({"k": null})");
}

TEST(JsonWriter, FieldsInOrderWithListsAndNull)
{
    web::JsonObject o;
    web::json_field(o, "place", "46.55 N");
    web::json_field(o, "zoom", 11);
    // The product is 6604900000, more than 32 bits can hold, so a writer that narrowed it would
    // fail here.
    web::json_field(o, "sea_cells", 66049L * 100000L);
    web::json_field(o, "tiles", std::vector<std::string>{"11/1068/723.png", "11/1069/\"723\".png"});
    web::json_field(o, "none", std::vector<std::string>{});
    // The cast picks the overload for C strings; a null pointer must give null, not an empty
    // string.
    web::json_field(o, "missing", (const char*)nullptr);
    EXPECT_EQ(web::json_text(o), R"({"place": "46.55 N", "zoom": 11, "sea_cells": 6604900000, )"
                                 R"("tiles": ["11/1068/723.png", "11/1069/\"723\".png"], "none": [], "missing": null})");
    EXPECT_EQ(web::json_text(web::JsonObject()), "{}");
}

TEST(JsonWriter, AnswersLongerThanAFixedBufferAreWhole)
{
    // a credit line of 2000 characters and 400 tile paths: far past the 400 bytes the answers once had
    web::JsonObject o;
    std::string credit(2000, 'c');
    std::vector<std::string> tiles(400, "14/16383/16383.png");
    web::json_field(o, "credit", credit);
    web::json_field(o, "tiles", tiles);
    std::string text = web::json_text(o);
    // In order: braces, the credit key, its quoted value, a separator, the tiles key, brackets,
    // 400 quoted paths of 18 + 2 characters, and 399 separators. That makes 10825.
    EXPECT_EQ(text.size(), 2 + 10 + 2002 + 2 + 9 + 2 + 400 * 20 + 399 * 2);
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find(credit), std::string::npos);
}
