// The Tb_ entry points of four-character codes and locales.
#include "host/sdk/EntryPoint.h"
#include "host/sdk/SdkObjects.h"

using namespace tbx_sdk;

// Creates, copies, reads and compares the objects behind four-character codes and locales. Each
// function hands a lambda to runEntryPoint or runVoidEntryPoint along with its own name and the
// error record. Apart from construction and deletion, the lambda sends its handles through
// required, with a wording for the argument concerned, and then through the to reach the object.
tbx::QuadChar *Tb_QuadChar_Constructor1(tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [] { return handle<tbx::QuadChar>(new QuadCharObject); });
}

tbx::QuadChar *Tb_QuadChar_Constructor2(char c0, char c1, char c2, char c3,
                                        tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    auto *code = new QuadCharObject;
    // The parameters are plain char, which may be signed; the cast keeps the bit pattern, so -87
    // is stored as 169.
    code->characters[0] = static_cast<uint8_t>(c0);
    code->characters[1] = static_cast<uint8_t>(c1);
    code->characters[2] = static_cast<uint8_t>(c2);
    code->characters[3] = static_cast<uint8_t>(c3);
    return handle<tbx::QuadChar>(code);
  });
}

void Tb_QuadChar_Delete(tbx::QuadChar *code, tbx::ErrorRecord *error) {
  // The handle is turned back into the QuadCharObject that the constructors allocated, so delete
  // matches that new.
  runVoidEntryPoint(__func__, error, [&] { delete object<QuadCharObject>(code); });
}

void Tb_QuadChar_operatorAS(tbx::QuadChar *code, const tbx::QuadChar *source,
                            tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // The two wordings differ so that a complaint about a handle can tell the target from the
    // source.
    the(required(code, "four-character code")) = the(required(source, "source code"));
  });
}

uint8_t Tb_QuadChar_operatorAR(const tbx::QuadChar *code, int32_t index, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const QuadCharObject &value = the(required(code, "four-character code"));
    // The index is signed, so both ends need testing before it reaches the array. Index 4 throws
    // with the text "character 4 of a four-character code does not exist"; the throw stays within
    // the lambda given to runEntryPoint.
    if (index < 0 || index > 3)
      throw EntryFailure("character " + std::to_string(index) +
                         " of a four-character code does not exist");
    return value.characters[index];
  });
}

bool Tb_QuadChar_operatorEQ(const tbx::QuadChar *code, const tbx::QuadChar *other,
                            tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    // Comparing the packed 32-bit numbers covers the four characters in a single test, and their
    // order counts too.
    return the(required(code, "four-character code")).macType() ==
           the(required(other, "other code")).macType();
  });
}

uint32_t Tb_QuadChar_GetMacType(const tbx::QuadChar *code, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return the(required(code, "four-character code")).macType(); });
}

void Tb_QuadChar_SetMacType(tbx::QuadChar *code, uint32_t type, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error,
                    [&] { the(required(code, "four-character code")).setMacType(type); });
}

tbx::Locale *Tb_Locale_Constructor1(int32_t kind, tbx::ErrorRecord *error) {
  // The kind is stored as given; it is not compared with the values of Locale::Kind.
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::Locale>(new LocaleObject{kind}); });
}

void Tb_Locale_Delete(tbx::Locale *locale, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { delete object<LocaleObject>(locale); });
}

void Tb_Locale_operatorAS(tbx::Locale *locale, const tbx::Locale *source, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // Assigns the whole object behind the handle, unlike host numbers, where assignment leaves the
    // precision out.
    the(required(locale, "locale")) = the(required(source, "source locale"));
  });
}

int32_t Tb_Locale_GetKind(const tbx::Locale *locale, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return the(required(locale, "locale")).kind; });
}
