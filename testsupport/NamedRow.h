#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vendrik::test {

// The first member of every row of a TEST_P table: its name, after the rule the row shows, in
// CamelCase ("HardLinkToTheInput"). A row type derives from it and is written as before,
// `{"HardLinkToTheInput", ...}`. GoogleTest then prints a row by its name in its messages.
struct NamedRow {
    NamedRow(const char* rowName) : name(rowName) {}

    const char* name;

    friend std::ostream& operator<<(std::ostream& out, const NamedRow& row)
    {
        return out << row.name;
    }
};

// The name part of a test for one parameter: a row's name, a number as it is written.
inline std::string NameOf(const NamedRow& row)
{
    return row.name;
}

template <typename Number>
    requires std::is_arithmetic_v<Number>
std::string NameOf(Number number)
{
    return std::to_string(number);
}

// For tuples of parameters (testing::Combine): the names of the members joined by "_".
template <typename... Members>
std::string NameOf(const std::tuple<Members...>& members)
{
    std::string name;
    const auto append = [&](const auto& member) {
        if (!name.empty()) {
            name += '_';
        }
        name += NameOf(member);
    };
    std::apply([&](const auto&... member) { (append(member), ...); }, members);
    return name;
}

// The last argument of INSTANTIATE_TEST_SUITE_P: names each test after its parameter.
struct RowName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const
    {
        return NameOf(info.param);
    }
};

} // namespace vendrik::test
