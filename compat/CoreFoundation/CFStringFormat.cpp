// CFStringCreateWithFormat: printf-style formats with %@ for objects.
#include <CoreFoundation/CFString.h>

#include "CFInternal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Formats one printf conversion (without %@) by handing it to vsnprintf-like snprintf with the
// argument of the type its length modifier names.
std::string formatOne(const std::string &directive, char conversion,
                      const std::string &lengthModifier, va_list &arguments) {
  // Holds numeric, character and pointer conversions; the string case sizes its own storage
  // because its text has no bound.
  char buffer[512];
  int written = 0;
  const char *directiveText = directive.c_str();
  switch (conversion) {
  case 'd':
  case 'i':
  case 'u':
  case 'x':
  case 'X':
  case 'o':
  case 'c':
    if (lengthModifier == "ll" || lengthModifier == "q" || lengthModifier == "j") {
      std::string fixed = directive;
      // The modifier sits just before the final conversion letter, which is where size minus 1
      // minus its length points. For "%5qd" that is index 2, giving "%5lld", which matches the
      // long long fetched below.
      if (lengthModifier != "ll")
        fixed.replace(fixed.size() - 1 - lengthModifier.size(), lengthModifier.size(), "ll");
      written = std::snprintf(buffer, sizeof buffer, fixed.c_str(), va_arg(arguments, long long));
    } else if (lengthModifier == "l" || lengthModifier == "z" || lengthModifier == "t") {
      std::string fixed = directive;
      // Same rewrite for the long-sized group: "%zu" becomes "%lu", so the directive and the
      // va_arg type agree.
      fixed.replace(fixed.size() - 1 - lengthModifier.size(), lengthModifier.size(), "l");
      written = std::snprintf(buffer, sizeof buffer, fixed.c_str(), va_arg(arguments, long));
    } else {
      // Types narrower than int arrive promoted to int in a variadic call, so h and hh also fetch
      // an int; the modifier stays in the directive for snprintf to narrow.
      written = std::snprintf(buffer, sizeof buffer, directiveText, va_arg(arguments, int));
    }
    break;
  case 'e':
  case 'E':
  case 'f':
  case 'F':
  case 'g':
  case 'G':
  case 'a':
  case 'A':
    if (lengthModifier == "L")
      written = std::snprintf(buffer, sizeof buffer, directiveText, va_arg(arguments, long double));
    else
      written = std::snprintf(buffer, sizeof buffer, directiveText, va_arg(arguments, double));
    break;
  case 'p':
    written = std::snprintf(buffer, sizeof buffer, directiveText, va_arg(arguments, void *));
    break;
  case 's': {
    const char *text = va_arg(arguments, const char *);
    std::string out;
    // The first pass only measures, with null replaced by "(null)". The extra byte makes room for
    // snprintf's terminator and is dropped afterwards: "%5s" with "abc" measures 5, allocates 6
    // and returns 5 characters.
    int size = std::snprintf(nullptr, 0, directiveText, text ? text : "(null)");
    out.resize(static_cast<size_t>(size > 0 ? size : 0) + 1);
    std::snprintf(out.data(), out.size(), directiveText, text ? text : "(null)");
    out.pop_back();
    return out;
  }
  default:
    // An unknown conversion is echoed as written and takes no argument.
    return directive;
  }
  if (written < 0)
    return {};
  // snprintf reports the length it wanted, not what it stored, so the clamp keeps the copy inside
  // the buffer, at most 511 characters.
  return std::string(buffer, std::min<size_t>(static_cast<size_t>(written), sizeof buffer - 1));
}

// Walks the UTF-8 format once, left to right. The list is taken by reference so that arguments
// fetched here and in formatOne advance the same cursor; each directive must consume its own
// before the next is read.
std::string formatText(const std::string &format, va_list &arguments) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    ++i;
    // A format that ends inside a directive drops the unfinished part and keeps the text built so
    // far.
    if (i >= format.size())
      break;
    if (format[i] == '%') {
      out.push_back('%');
      continue;
    }
    std::string flagsAndWidth;
    while (i < format.size() && std::strchr("-+ #0123456789.*'", format[i])) {
      if (format[i] == '*') {
        // The star is replaced by its number, so formatOne has only the value left to fetch: "%*d"
        // with 5 and 42 becomes "%5d". The width has to be fetched here, ahead of the value.
        flagsAndWidth += std::to_string(va_arg(arguments, int));
      } else {
        flagsAndWidth.push_back(format[i]);
      }
      ++i;
    }
    std::string lengthModifier;
    while (i < format.size() && std::strchr("hlqLzjt", format[i]))
      lengthModifier.push_back(format[i++]);
    if (i >= format.size())
      break;
    char conversion = format[i];
    if (conversion == '@') {
      // Strings contribute their own text and other objects their description. Flags and width
      // gathered above are not applied.
      CFTypeRef object = va_arg(arguments, CFTypeRef);
      if (!object) {
        out += "(null)";
      } else if (CFGetTypeID(object) == CFStringGetTypeID()) {
        out += cfinternal::utf8Of(static_cast<CFStringRef>(object));
      } else {
        out += CFRuntimeObject(object)->description();
      }
      continue;
    }
    if (conversion == 'C') {
      // A UniChar argument.
      char16_t unit = static_cast<char16_t>(va_arg(arguments, int));
      out += cfinternal::utf8FromUnits(std::u16string_view(&unit, 1));
      continue;
    }
    if (conversion == 'S') {
      // Reads units up to a zero terminator; a null pointer adds nothing, unlike the "(null)" of
      // the object case.
      const auto *units = va_arg(arguments, const char16_t *);
      if (units)
        out += cfinternal::utf8FromUnits(units);
      continue;
    }
    std::string directive = "%" + flagsAndWidth + lengthModifier + conversion;
    out += formatOne(directive, conversion, lengthModifier, arguments);
  }
  return out;
}

} // namespace

// The allocator and options are ignored. The result is a new reference that the caller releases,
// or null for a null format.
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef,
                                                 CFStringRef format, va_list arguments) {
  if (!format)
    return nullptr;
  va_list copy;
  // Where va_list is an array type, a parameter of that type is really a pointer and could not
  // bind to formatText's reference; the local copy can.
  va_copy(copy, arguments);
  std::string text = formatText(cfinternal::utf8Of(format), copy);
  va_end(copy);
  return cfinternal::createStringFromUTF8(text);
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef allocator, CFDictionaryRef formatOptions,
                                     CFStringRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  CFStringRef string =
      CFStringCreateWithFormatAndArguments(allocator, formatOptions, format, arguments);
  va_end(arguments);
  return string;
}

void CFStringAppendFormat(CFMutableStringRef string, CFDictionaryRef formatOptions,
                          CFStringRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  CFStringRef formatted =
      CFStringCreateWithFormatAndArguments(nullptr, formatOptions, format, arguments);
  va_end(arguments);
  // The text is fully formatted before the append, so the target may itself be one of the
  // arguments. The temporary is owned here and released once appended.
  CFStringAppend(string, formatted);
  CFRelease(formatted);
}
