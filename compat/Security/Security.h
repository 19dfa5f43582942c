// Stands in for the Security framework: certificates, static code signatures and SecureTransport.
#pragma once

#include <Security/CSCommon.h>
#include <Security/SecCertificate.h>
#include <Security/SecStaticCode.h>
#include <Security/SecureTransport.h>
