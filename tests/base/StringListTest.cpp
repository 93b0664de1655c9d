// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/StringList.h"

#include <gtest/gtest.h>

namespace {

TEST(StringList, NamesAreTheTextBeforeTheFirstEquals)
{
    // Names are case-sensitive and split at the first '='. "plain" has no name, and "=empty" has
    // the empty name, so IndexOfName("") finds it at 3.
    TStringList l{"plain", "a=1", "b=x=y", "=empty", "A=2"};
    EXPECT_EQ(l.IndexOfName("a"), 1);
    EXPECT_EQ(l.IndexOfName("A"), 4);
    EXPECT_EQ(l.IndexOfName("plain"), -1);
    EXPECT_EQ(l.IndexOfName(""), 3);
    EXPECT_EQ(l.Value("b"), "x=y");
    EXPECT_EQ(l.Value("missing"), "");
    EXPECT_EQ(l.Name(0), "");
    EXPECT_EQ(l.ValueFromIndex(0), "");
}

TEST(StringList, SetValueReplacesAppendsAndRemoves)
{
    TStringList l{"a=1", "b=2", "a=3"};
    // Only the first "a" is changed.
    l.SetValue("a", "9");
    EXPECT_EQ(l, (TStringList{"a=9", "b=2", "a=3"}));
    l.SetValue("c", "4");
    EXPECT_EQ(l, (TStringList{"a=9", "b=2", "a=3", "c=4"}));
    // An empty value deletes the first entry of that name. An empty value for a missing name does
    // nothing.
    l.SetValue("a", "");
    EXPECT_EQ(l, (TStringList{"b=2", "a=3", "c=4"}));
    l.SetValue("zzz", "");
    EXPECT_EQ(l.Count(), 3);
}

TEST(StringList, CommaTextQuotesOnlyWhatNeedsIt)
{
    TStringList l{"maxrate=1000000", "AudioChannels=Auto,mono", "size=352x288 - cif", "say \"hi\"", ""};
    // Items with a comma, a blank or a quote are quoted, and their quotes are doubled. The empty
    // item becomes "". Reading the text back gives the same list.
    EXPECT_EQ(l.CommaText(),
              "maxrate=1000000,\"AudioChannels=Auto,mono\",\"size=352x288 - cif\",\"say \"\"hi\"\"\",\"\"");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(back, l);
}

TEST(StringList, CommaTextEdgeCases)
{
    EXPECT_EQ(TStringList{}.CommaText(), "");
    EXPECT_EQ(TStringList{""}.CommaText(), "\"\"");

    TStringList l;
    l.SetCommaText("");
    EXPECT_TRUE(l.Empty());
    l.SetCommaText("\"\"");
    EXPECT_EQ(l, TStringList{""});
    // Blanks around unquoted items are dropped, and a trailing comma adds an empty item.
    l.SetCommaText("a, b ,c,");
    EXPECT_EQ(l, (TStringList{"a", "b", "c", ""}));
    l.SetCommaText("a b");  // unquoted items end at a blank
    EXPECT_EQ(l, (TStringList{"a", "b"}));
    // An unterminated quote takes the rest of the text.
    l.SetCommaText("\"unterminated");
    EXPECT_EQ(l, TStringList{"unterminated"});
}

TEST(StringList, InsertAndDeleteCheckTheirPosition)
{
    TStringList l{"a", "c"};
    l.Insert(1, "b");
    // Inserting at Count appends. Positions past Count, or below 0 for Delete, throw
    // std::out_of_range.
    l.Insert(3, "d");
    EXPECT_EQ(l, (TStringList{"a", "b", "c", "d"}));
    l.Delete(0);
    EXPECT_EQ(l, (TStringList{"b", "c", "d"}));
    EXPECT_THROW(l.Insert(5, "x"), std::out_of_range);
    EXPECT_THROW(l.Delete(3), std::out_of_range);
    EXPECT_THROW(l.Delete(-1), std::out_of_range);
}

}  // namespace
