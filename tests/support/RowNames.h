#pragma once
// Names for the rows of a parameterised table, made from the text the row
// is about ("USB Serial (COM12)" -> USB_Serial_COM12), so that a failing row
// says what it shows rather than "/24-byte object <...>".

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace korvel::test {

inline std::string RowName(const std::string& text)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80) {
            if (gap && !name.empty())
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("empty") : name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P over rows whose `field`
// holds the text the row is about.
template <auto Field> struct RowNamedBy {
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return RowName(info.param.*Field);
    }
};

} // namespace korvel::test
