// Address cleaning: splitting a mailbox text into name, address and trailer, checking the
// address, and assembling the normalised form.
#include "mailplugin/mail/EmailAddressCleaning.h"

#include "mailplugin/core/Debug.h"
#include "mailplugin/mail/MailboxSyntax.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/StringRegEx.h"

namespace {

const char *const kSplitting = "^(([\"(].*[\")])?.*?)(\\S+)@(\\S+)(.*)$";
const char *const kPlainName = "^[\"(]?[A-Za-z ]*[\")]?$";
const char *const kLocalPart =
    "^[-A-Za-z0-9!#$%&'*+/=?^_`{|}~](\\.?[-A-Za-z0-9!#$%&'*+/=?^_`{|}~])*$";
const char *const kDomain = "^[-A-Za-z0-9](\\.?[-A-Za-z0-9])*\\.[A-Za-z]+$";

bool validationDisabled() {
  ScopedPreferences preferences("cleanOneEmailAddress");
  return preferences.store() != nullptr &&
         preferences.store()->booleanPref("DisableEmailValidation"_uc);
}

// The splitting expression's "." matches line breaks: such a text never reaches a header.
bool holdsLineBreakOrNUL(const ucstring &text) {
  return text.find_first_of("\r\n"_uc) != ucstring::npos ||
         text.find(static_cast<unichar>(0)) != ucstring::npos;
}

// Matches the whole text; a compile failure is kept in *error.
bool matches(const char *expression, const ucstring &text, ucstring *error,
             StringRegEx *regEx = nullptr) {
  StringRegEx local;
  StringRegEx &compiled = regEx != nullptr ? *regEx : local;
  if (!compiled.setExpression(ucstringFromUTF8CStr(expression), regExSyntaxPerl, false)) {
    *error = "ERROR: CleanOneEmailAddress: "_uc + ucstringFromUTF8String(compiled.errorString());
    return false;
  }
  return compiled.match(text);
}

// A quoted local part is taken as it is, as long as it is one quoted string and the envelope can
// carry it as the header does (printable ASCII); any other must match the local-part expression.
bool isAcceptedLocalPart(const ucstring &local, ucstring *error) {
  if (local.front() != u'"')
    return matches(kLocalPart, local, error);
  if (!isQuotedString(local))
    return false;
  for (const unichar unit : local) {
    if (unit < 0x20 || unit > 0x7E)
      return false;
  }
  return true;
}

// A display name or trailer: enclosures completed, quoted unless plain.
ucstring cleanedName(const ucstring &text, ucstring *error) {
  ucstring name = stringTrim(text);
  if (name.empty())
    return name;
  name = checkEmailEnclosure(name, u'"', u'"');
  name = checkEmailEnclosure(name, u'(', u')');
  if (!matches(kPlainName, name, error) && name.front() != u'"' && name.front() != u'(')
    name = quotedString(name);
  return name;
}

// The display name of a mailbox read by RFC 5322's rules, in the form the headers carry: plain
// names and encoded words as written, a single quoted string as written, anything else as one
// quoted string of what its words mean.
ucstring cleanedDisplayName(const ucstring &phrase, ucstring *error) {
  switch (phraseKind(phrase)) {
  case PhraseKind::empty:
    return ucstring();
  case PhraseKind::encodedWords:
  case PhraseKind::oneQuotedWord:
    return phrase;
  case PhraseKind::atoms:
    return matches(kPlainName, phrase, error) ? phrase : quotedString(phrase);
  case PhraseKind::mixed:
    break;
  }
  return quotedString(phraseContent(phrase));
}

// Cleans a mailbox that reads as RFC 5322 has it; an empty result means it is refused.
ucstring cleanedMailbox(const MailboxText &mailbox, ucstring *error) {
  if (!isAcceptedLocalPart(mailbox.localPart, error))
    return ucstring();
  if (!matches(kDomain, mailbox.domain, error))
    return ucstring();
  const ucstring name = cleanedDisplayName(mailbox.displayName, error);
  if (!error->empty())
    return ucstring();
  const ucstring &comments = mailbox.comments;
  if (name.empty() && comments.empty())
    return mailbox.angleAddress ? "<"_uc + mailbox.address() + ">"_uc : mailbox.address();
  return (name.empty() ? "<"_uc : name + " <"_uc) + mailbox.address() +
         (comments.empty() ? ">"_uc : "> "_uc + comments);
}

// The forms people type that RFC 5322 does not read (brackets or quotes on one side only, a name
// with separators, a name without brackets around the address); *checked receives the address
// the result holds.
ucstring forgivingCleanedAddress(const ucstring &trimmed, ucstring *error, ucstring *checked) {
  StringRegEx splitting;
  if (!matches(kSplitting, trimmed, error, &splitting) || !error->empty())
    return ucstring();
  const auto &groups = splitting.results();
  ucstring name = groups[1];
  ucstring local = groups[3];
  ucstring domain = groups[4];
  ucstring trailer = groups[5];

  size_t localStart = name.size();
  const size_t opener = local.find(u'<');
  if (opener != ucstring::npos && opener != 0) {
    name += local.substr(0, opener);
    local.erase(0, opener);
    localStart += opener;
  }
  // The expression knows no quoted strings or comments: a local part or an "@" it finds inside
  // one belongs to a name or a note ("Support <help@example.org>" with the address left empty),
  // never to the address mail goes to. The domain after an "@" outside them holds no quote or
  // parenthesis, or is refused below.
  if (cutsQuotedStringOrComment(trimmed, localStart, localStart + local.size() + 1))
    return ucstring();
  const size_t closer = domain.find(u'>');
  if (closer != ucstring::npos && closer + 1 != domain.size()) {
    trailer = domain.substr(closer + 1) + trailer;
    domain.erase(closer + 1);
  }

  name = cleanedName(name, error);
  unichar openBracket = 0;
  unichar closeBracket = 0;
  local = stringTrim(local);
  if (local.empty())
    return ucstring();
  if (local.front() == u'<' || local.front() == u'[') {
    openBracket = local.front();
    local = stringTrim(local.substr(1));
    if (local.empty())
      return ucstring();
  }
  // A local part is taken as written: a quote it misses would make a quoted string of text that
  // stands beside one or inside one.
  if (!isAcceptedLocalPart(local, error))
    return ucstring();
  domain = stringTrim(domain);
  if (domain.empty())
    return ucstring();
  if (domain.back() == u'>' || domain.back() == u']') {
    closeBracket = domain.back();
    domain = stringTrim(domain.substr(0, domain.size() - 1));
    if (domain.empty())
      return ucstring();
  }
  if (!matches(kDomain, domain, error))
    return ucstring();
  trailer = cleanedName(trailer, error);
  if (!error->empty())
    return ucstring();
  // Text this reading leaves around the address is never an address of its own: such a text
  // holds two addresses, or one inside a name it does not quote.
  if (name.find(u'@') != ucstring::npos || trailer.find(u'@') != ucstring::npos)
    return ucstring();

  if (openBracket != 0)
    closeBracket = openBracket == u'<' ? u'>' : u']';
  else if (closeBracket != 0)
    openBracket = closeBracket == u'>' ? u'<' : u'[';
  const bool hadName = !name.empty();
  ucstring front = hadName            ? name + " <"_uc
                   : !trailer.empty() ? "<"_uc
                   : openBracket != 0 ? ucstring(1, openBracket)
                                      : ucstring();
  ucstring back = !trailer.empty()    ? "> "_uc + trailer
                  : hadName           ? ">"_uc
                  : closeBracket != 0 ? ucstring(1, closeBracket)
                                      : ucstring();
  *checked = local + "@"_uc + domain;
  return front + local + "@"_uc + domain + back;
}

// Cleans a trimmed, non-empty text; an empty result means nothing was found. What is kept must
// give the headers and the envelope the very address that was checked.
ucstring cleanedAddress(const ucstring &trimmed, ucstring *error) {
  MailboxText mailbox;
  ucstring checked;
  ucstring cleaned;
  if (readMailbox(trimmed, &mailbox)) {
    checked = mailbox.address();
    cleaned = cleanedMailbox(mailbox, error);
  } else {
    cleaned = forgivingCleanedAddress(trimmed, error, &checked);
  }
  if (cleaned.empty() || !error->empty())
    return ucstring();
  ucstring name;
  ucstring address;
  ucstring trailer;
  splitMailboxText(cleaned, &name, &address, &trailer);
  if (address.size() >= 2 && address.front() == u'<' && address.back() == u'>')
    address = address.substr(1, address.size() - 2);
  return address == checked && readMailbox(address, nullptr) ? cleaned : ucstring();
}

} // namespace

ucstring checkEmailEnclosure(const ucstring &text, unichar open, unichar close) {
  ucstring trimmed = stringTrim(text);
  if (trimmed.empty())
    return trimmed;
  if (open == close && trimmed.size() == 1 && trimmed.front() == open)
    return trimmed + open;
  if (trimmed.front() == open)
    return trimmed.back() == close && trimmed.size() > 1 ? trimmed : trimmed + close;
  return trimmed.back() == close ? open + trimmed : trimmed;
}

void cleanOneEmailAddress(const ucstring &address, ucstring *cleaned, ucstring *error) {
  ucstring result;
  ucstring failure;
  const ucstring trimmed = stringTrim(address);
  if (holdsLineBreakOrNUL(address)) {
    failure = address;
  } else if (!trimmed.empty()) {
    if (validationDisabled())
      result = address;
    else
      result = cleanedAddress(trimmed, &failure);
    if (!failure.empty())
      result.clear();
  }
  if (result.empty() && failure.empty())
    failure = address;
  if (cleaned != nullptr)
    *cleaned = result;
  if (error != nullptr)
    *error = failure;
}

void cleanEmailAddresses(const ucstringlist &addresses, ucstringlist *goodAddresses,
                         ucstringlist *badAddresses) {
  if (goodAddresses == nullptr)
    return;
  goodAddresses->clear();
  if (badAddresses != nullptr)
    badAddresses->clear();
  ucstringlist work;
  for (const ucstring &entry : addresses) {
    if (entry.find_first_of(",;:"_uc) == ucstring::npos) {
      work.push_back(entry);
      continue;
    }
    const ucstringlist pieces = splitAddressList(entry);
    work.insert(work.end(), pieces.begin(), pieces.end());
  }
  const bool disabled = validationDisabled();
  for (const ucstring &entry : work) {
    // An empty piece (between two separators, or an empty line) is no address, valid or not.
    if (entry.empty())
      continue;
    ucstring cleaned;
    ucstring error;
    if (disabled && !holdsLineBreakOrNUL(entry))
      cleaned = entry;
    else
      cleanOneEmailAddress(entry, &cleaned, &error);
    if (!cleaned.empty() || (disabled && error.empty()))
      goodAddresses->push_back(cleaned);
    else if (badAddresses != nullptr && !error.empty())
      badAddresses->push_back(error);
  }
}

void cleanQuickMenuRecipients(const ucstringlist &entries, ucstringlist *goodRecipients,
                              ucstringlist *badRecipients) {
  if (stringlistIsBlank(entries))
    return;
  if (goodRecipients == nullptr) {
    if (debugMode() != debugModeOff)
      debugOutput("cleanQuickMenuRecipients", 0,
                  "cleanQuickMenuRecipients: goodRecipients list is null."_uc);
    return;
  }
  goodRecipients->clear();
  if (badRecipients != nullptr)
    badRecipients->clear();
  const bool disabled = validationDisabled();
  for (const ucstring &entry : entries) {
    if (disabled && !holdsLineBreakOrNUL(entry)) {
      goodRecipients->push_back(entry);
      continue;
    }
    if (entry.empty())
      continue;
    size_t prefixEnd = 0;
    if (entry.find(u'<') == ucstring::npos) {
      const size_t last = entry.rfind(u'>');
      prefixEnd = last == ucstring::npos ? 0 : last + 1;
    } else {
      int depth = 0;
      for (size_t index = 0; index < entry.size(); ++index) {
        if (entry[index] == u'<') {
          ++depth;
        } else if (entry[index] == u'>') {
          if (depth == 0) {
            prefixEnd = index + 1;
            break;
          }
          --depth;
        }
      }
    }
    const size_t semicolon = entry.find(u';', prefixEnd);
    if (semicolon != ucstring::npos)
      prefixEnd = semicolon + 1;
    const ucstring prefix = entry.substr(0, prefixEnd);
    ucstring cleaned;
    ucstring error;
    cleanOneEmailAddress(entry.substr(prefixEnd), &cleaned, &error);
    if (!cleaned.empty())
      goodRecipients->push_back(prefix + cleaned);
    else if (badRecipients != nullptr && !error.empty())
      badRecipients->push_back(prefix + error);
  }
}
