// The built-in resource strings and the substitution of their parameters.
#include "host/strata/DBResource.h"

#include <map>
#include <utility>

namespace Zenth {

namespace {

const std::map<std::pair<int, int>, const char *> &ResourceTable() {
  static const std::map<std::pair<int, int>, const char *> table = {
      {{129, 1350}, " Group"},    {{129, 1365}, "Toolbar"},  {{129, 1373}, "Content"},
      {{129, 1385}, "tab group"}, {{129, 1390}, "^0 of ^1"}, {{147, 11}, "radio button"},
      {{147, 16}, "tab"},
  };
  return table;
}

} // namespace

const HBAbstractKey gAbstractKey;

HBAbstractKey::HBAbstractKey() : initialised_(true) {}

unistring DBResource::GetResourceString(int group, int number, int) {
  unistring text;
  auto found = ResourceTable().find({group, number});
  if (found != ResourceTable().end())
    text.ConvertFromCString(found->second);
  return text;
}

void DBResource::SetParamText(unistring &text, const std::vector<unistring> &parameters) {
  unistring result;
  result.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    char16_t unit = text[index];
    if (unit == u'^' && index + 1 < text.size() && text[index + 1] >= u'0' &&
        text[index + 1] <= u'9') {
      std::size_t parameter = static_cast<std::size_t>(text[index + 1] - u'0');
      if (parameter < parameters.size()) {
        result += parameters[parameter];
        ++index;
        continue;
      }
    }
    result.push_back(unit);
  }
  text = std::move(result);
}

} // namespace Zenth
