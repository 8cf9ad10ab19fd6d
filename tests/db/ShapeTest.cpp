// Taking the literals out of a condition, so that conditions of one shape share a statement.
#include <gtest/gtest.h>

#include "platform/db/Shape.h"

namespace {

using kv::db::ExtractLiterals;
using kv::db::Value;

struct Case {
    std::string in;
    std::string shape;
    std::vector<std::string> params;  // integers as decimal text, texts in <>
};

std::vector<std::string> Describe(const std::vector<Value>& params) {
    std::vector<std::string> out;
    for (const auto& p : params)
        out.push_back(p.kind == Value::Kind::Integer ? std::to_string(p.integer)
                                                     : "<" + p.text + ">");
    return out;
}

TEST(ExtractLiterals, TableOfCases) {
    const Case cases[] = {
        {"Serial=123", "Serial=?", {"123"}},
        {"Acct=5", "Acct=?", {"5"}},
        {"Register=7 and GstAcct=9 and settled=0",
         "Register=? and GstAcct=? and settled=?",
         {"7", "9", "0"}},
        {"GstAcct=5 and Code='A'", "GstAcct=? and Code=?", {"5", "<A>"}},
        {"Code='it''s'", "Code=?", {"<it's>"}},
        {"GstAcct=-1", "GstAcct=?", {"-1"}},
        {"GstAcct<> -12 and (x=-3)", "GstAcct<> ? and (x=?)", {"-12", "-3"}},
        {"a-1=b - 2", "a-?=b - ?", {"1", "2"}},  // subtraction keeps its operator
        {"(a)-1", "(a)-?", {"1"}},
        {"x in (-1,-2)", "x in (?,?)", {"-1", "-2"}},
        {"x between -1 and -2", "x between ? and ?", {"-1", "-2"}},
        {"\"serial\"=4", "\"serial\"=?", {"4"}},
        {"[Txfr1]=2", "[Txfr1]=?", {"2"}},  // digits inside a name stay
        {"t1.a=2", "t1.a=?", {"2"}},
        {"Balance>12.50", "Balance>12.50", {}},  // decimals stay in the text
        {"x=1e5", "x=1e5", {}},
        {"Room in('101','102')", "Room in(?,?)", {"<101>", "<102>"}},
        {"Name=E'a'", "Name=E'a'", {}},            // a prefixed literal is one token
        {"Acct=? and x=1", "Acct=? and x=1", {}},  // a caller's own marker: left alone
        {"a=1 -- 2\n", "a=? -- 2\n", {"1"}},
        {"Name='\x95\x5C'", "Name=?", {"<\x95\x5C>"}},
        {"Acct=99999999999", "Acct=?", {"99999999999"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto shaped = ExtractLiterals(c.in);
        EXPECT_EQ(shaped.sql, c.shape);
        EXPECT_EQ(Describe(shaped.params), c.params);
    }
}

}  // namespace
