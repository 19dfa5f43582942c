// Stands in for the Security framework: certificates and SecureTransport.
#pragma once

#include <Security/SecCertificate.h>
#include <Security/SecureTransport.h>
