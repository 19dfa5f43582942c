// The built-in resource strings and the substitution of their parameters.
#include "host/strata/DBResource.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Zenth {

namespace {

// Looks up strings by a pair of group and number, and fills parameters into them. A text set by
// SetResourceString wins over the built-in one until it is removed. The built-in table never
// changes after its construction and is read without a lock, while the replacements are shared and
// read or changed under their mutex.
const std::map<std::pair<int, int>, const char *> &ResourceTable() {
  static const std::map<std::pair<int, int>, const char *> table = {
      {{129, 1350}, " Group"},    {{129, 1365}, "Toolbar"},  {{129, 1373}, "Content"},
      {{129, 1385}, "tab group"}, {{129, 1390}, "^0 of ^1"}, {{147, 11}, "radio button"},
      {{147, 16}, "tab"},
  };
  return table;
}

// The texts set in place of built-in ones, guarded for callers on any thread.
struct ResourceOverrides {
  std::mutex mutex;
  std::map<std::pair<int, int>, std::string> texts;
};

// Built on the first call, so it is ready even for callers that run during static initialisation.
ResourceOverrides &Overrides() {
  static ResourceOverrides overrides;
  return overrides;
}

} // namespace

const HBAbstractKey gAbstractKey;

HBAbstractKey::HBAbstractKey() : initialised_(true) {}

unistring DBResource::GetResourceString(int group, int number, int) {
  unistring text;
  {
    ResourceOverrides &overrides = Overrides();
    std::lock_guard<std::mutex> lock(overrides.mutex);
    auto set = overrides.texts.find({group, number});
    if (set != overrides.texts.end()) {
      // Converted while the lock is held, since another thread may replace or erase the stored
      // string afterwards.
      text.ConvertFromStdString(set->second);
      return text;
    }
  }
  auto found = ResourceTable().find({group, number});
  if (found != ResourceTable().end())
    text.ConvertFromCString(found->second);
  // An unknown pair gives an empty text.
  return text;
}

void DBResource::SetResourceString(int group, int number, const char *text) {
  ResourceOverrides &overrides = Overrides();
  std::lock_guard<std::mutex> lock(overrides.mutex);
  // Null brings the built-in text back; an empty string is kept as a replacement.
  if (text == nullptr)
    overrides.texts.erase({group, number});
  else
    overrides.texts.insert_or_assign({group, number}, text);
}

void DBResource::SetParamText(unistring &text, const std::vector<unistring> &parameters) {
  unistring result;
  result.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    char16_t unit = text[index];
    if (unit == u'^' && index + 1 < text.size() && text[index + 1] >= u'0' &&
        text[index + 1] <= u'9') {
      std::size_t parameter = static_cast<std::size_t>(text[index + 1] - u'0');
      // "^0 of ^1" with "2" and "5" becomes "2 of 5". A marker without a parameter stays as
      // written, and inserted text is not searched for markers.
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
