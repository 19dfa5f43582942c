// Scrambling of stored passwords: letters swap case and move through the alphabet by the
// password's length, with a filler character after each (and one in front for odd lengths).
#include "mailplugin/preferences/PasswordScrambler.h"

#include <string_view>

namespace {

constexpr std::string_view kFillers = "7QM2XK9TB4WZ0RJ5HC8NVF1LY3GS6DPAEIOU";
// The filler walk starts here when the password's last byte is not among kFillers, even as a
// capital.
constexpr size_t kFixedStart = 11;
constexpr int kLetters = 26;

// The % operator keeps the sign of its left side, so -3 % 26 gives -3, which is lifted to 23 here.
int positiveModulo(long value, int modulus) {
  const long remainder = value % modulus;
  return static_cast<int>(remainder < 0 ? remainder + modulus : remainder);
}

size_t fillerStep(size_t length) {
  if (length <= 3)
    return 2 * length;
  // A step of 36, the number of fillers, would repeat one filler throughout; a password of 36
  // bytes steps by 18 instead.
  if (length >= 32 && length <= 40)
    return length / 2;
  return length;
}

} // namespace

// For "Ab" the shift is 2: A becomes 25 - 0 - 2 = 23, "x", and b becomes 25 - 1 + 2 = 26, which
// wraps to 0, "A". Bytes that are not ASCII letters pass unchanged.
std::string encryptPassword(const std::string &password) {
  const size_t length = password.size();
  if (length == 0)
    return std::string();
  const char last = password.back();
  size_t position = kFillers.find(last);
  if (position == std::string_view::npos && last >= 'a' && last <= 'z')
    position = kFillers.find(static_cast<char>(last - 'a' + 'A'));
  if (position == std::string_view::npos)
    position = kFixedStart;
  const size_t step = fillerStep(length);
  auto nextFiller = [&] {
    position = (position + step) % kFillers.size();
    return kFillers[position];
  };

  std::string result;
  result.reserve(2 * length + 1);
  if (length % 2 == 1)
    result.push_back(nextFiller());
  const long shift = static_cast<long>(length);
  for (const char character : password) {
    if (character >= 'A' && character <= 'Z')
      result.push_back(
          static_cast<char>('a' + positiveModulo(25 - (character - 'A') - shift, kLetters)));
    else if (character >= 'a' && character <= 'z')
      result.push_back(
          static_cast<char>('A' + positiveModulo(25 - (character - 'a') + shift, kLetters)));
    else
      result.push_back(character);
    result.push_back(nextFiller());
  }
  return result;
}

// The parity of the length tells whether a filler leads, and halving it gives the password's
// length either way: 7 bytes start at index 1 with shift 3. The fillers are skipped unread.
std::string decryptPassword(const std::string &scrambled) {
  const size_t length = scrambled.size();
  const long shift = static_cast<long>(length / 2);
  std::string result;
  result.reserve(length / 2);
  for (size_t index = length % 2; index < length; index += 2) {
    const char character = scrambled[index];
    if (character >= 'A' && character <= 'Z')
      result.push_back(
          static_cast<char>('a' + 25 - positiveModulo((character - 'A') - shift, kLetters)));
    else if (character >= 'a' && character <= 'z')
      result.push_back(
          static_cast<char>('A' + 25 - positiveModulo((character - 'a') + shift, kLetters)));
    else
      result.push_back(character);
  }
  return result;
}
