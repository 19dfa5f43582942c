// The name of an attachment or inline image as the name= parameter of its Content-Type and the
// filename= parameter of its Content-Disposition, in lines that every server accepts.
#pragma once

#include <string>

#include "mailplugin/mail/SMTPEmailEncoder.h"

struct FileNameParameters {
  // "name=" and the quoted name, each written after CR LF and four blanks.
  std::string name;
  // "filename=" and the quoted name, or its RFC 2231 continuations joined by ";", CR LF and four
  // blanks.
  std::string fileName;
};

// The parameters for the name's bytes in the character set. A name whose lines fit is one
// quoted-printable encoded word (or the quoted name when it is plain ASCII) in both; a longer
// one is folded into several encoded words in name= and written as RFC 2231 continuations in
// filename=, each holding whole characters.
FileNameParameters fileNameParameters(const SMTPEmailEncoder &encoder, const std::string &name,
                                      short charSet);
