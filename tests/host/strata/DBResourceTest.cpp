// Tests of the Strata framework's resource strings and parameter substitution.
#include "host/strata/DBResource.h"

#include <gtest/gtest.h>

using Zenth::DBResource;
using Zenth::unistring;

TEST(DBResource, FindsTheStringsTheViewSystemUses) {
  for (auto [group, number] : {std::pair{129, 1350},
                               {129, 1365},
                               {129, 1373},
                               {129, 1385},
                               {129, 1390},
                               {147, 11},
                               {147, 16}}) {
    // The wording is left open here; a string just has to exist for each pair.
    EXPECT_FALSE(DBResource::GetResourceString(group, number, 1).empty()) << group << "/" << number;
  }
  // An unknown number gives an empty string, not an error.
  EXPECT_TRUE(DBResource::GetResourceString(129, 1, 1).empty());
  EXPECT_TRUE(Zenth::gAbstractKey.IsInitialised());
}

TEST(DBResource, SubstitutesNumberedParameters) {
  unistring text = DBResource::GetResourceString(129, 1390, 1);
  DBResource::SetParamText(text, {unistring(u"2"), unistring(u"5")});
  EXPECT_EQ(text.ConvertToStdString(), "2 of 5");
  // A placeholder without a matching parameter stays as written, and so does a caret with no digit
  // after it. Here ^0 is replaced, while ^3 and the last ^ remain.
  unistring missing(u"^0 and ^3 ^");
  DBResource::SetParamText(missing, {unistring(u"one")});
  EXPECT_EQ(missing.ConvertToStdString(), "one and ^3 ^");
}

TEST(DBResource, AHostsOwnTextReplacesTheBuiltInOneUntilItIsTakenBack) {
  DBResource::SetResourceString(129, 1385, "Registerkarten");
  DBResource::SetResourceString(129, 7, "");
  EXPECT_EQ(DBResource::GetResourceString(129, 1385, 1).ConvertToStdString(), "Registerkarten");
  EXPECT_TRUE(DBResource::GetResourceString(129, 7, 1).empty());
  // An empty string is a replacement like any other and hides the built-in text; nullptr is what
  // removes a replacement.
  DBResource::SetResourceString(129, 1373, "");
  EXPECT_TRUE(DBResource::GetResourceString(129, 1373, 1).empty());

  // Replacements outlast the test because they are set through static calls. Left in place, the
  // empty 1373 would fail the lookup test above if that ran later in the same process.
  DBResource::SetResourceString(129, 1385, nullptr);
  DBResource::SetResourceString(129, 1373, nullptr);
  DBResource::SetResourceString(129, 7, nullptr);
  EXPECT_EQ(DBResource::GetResourceString(129, 1385, 1).ConvertToStdString(), "tab group");
  EXPECT_EQ(DBResource::GetResourceString(129, 1373, 1).ConvertToStdString(), "Content");
}
