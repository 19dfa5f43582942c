// The authentication mechanisms and TLS modes of an SMTP connection, shared by the libcurl
// session, the own SMTP client and the connection-settings functions.
#pragma once

#include <cstdint>

enum SMTPAuthenticationType : int32_t {
  smtpAuthenticationNone = 0,
  smtpAuthenticationPlain = 1,
  smtpAuthenticationLogin = 2,
  smtpAuthenticationCRAMMD5 = 3,
  smtpAuthenticationDigestMD5 = 4,
  smtpAuthenticationNTLM = 5,
  smtpAuthenticationAuto = 6,
  // Stored by a session that chose Default: the preferences apply.
  smtpAuthenticationDefault = 7,
};

enum SMTPTLSType : int32_t {
  smtpTLSNone = 0,
  // STARTTLS after the greeting.
  smtpTLSAfterConnect = 1,
  // TLS from the first byte.
  smtpTLSBeforeConnect = 2,
};
