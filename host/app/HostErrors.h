// The host's error codes, as the host reports them to plug-ins and on its command line.
#pragma once

#include <cstdint>
#include <string>

namespace tbx_host {

using HostErrorCode = int16_t;

inline constexpr HostErrorCode kHostNoError = 0;
inline constexpr HostErrorCode kHostErrorCommandUnknown = 4;
inline constexpr HostErrorCode kHostErrorFileMissing = 100;
inline constexpr HostErrorCode kHostErrorFieldMissing = 102;
inline constexpr HostErrorCode kHostErrorScriptMissing = 104;
inline constexpr HostErrorCode kHostErrorTableMissing = 106;
inline constexpr HostErrorCode kHostErrorUnexpected = 951;
inline constexpr HostErrorCode kHostErrorParameterInvalid = 960;
inline constexpr HostErrorCode kHostErrorCalculation = 1200;
inline constexpr HostErrorCode kHostErrorTooFewParameters = 1201;
inline constexpr HostErrorCode kHostErrorTooManyParameters = 1202;
inline constexpr HostErrorCode kHostErrorUnexpectedEnd = 1203;
inline constexpr HostErrorCode kHostErrorValueExpected = 1204;
inline constexpr HostErrorCode kHostErrorCommentNotTerminated = 1205;
inline constexpr HostErrorCode kHostErrorTextNotTerminated = 1206;
inline constexpr HostErrorCode kHostErrorUnbalancedParenthesis = 1207;
inline constexpr HostErrorCode kHostErrorOperatorMissing = 1208;
inline constexpr HostErrorCode kHostErrorNameMissing = 1209;
inline constexpr HostErrorCode kHostErrorAlreadyRegistered = 1210;
inline constexpr HostErrorCode kHostErrorLetVariableDefined = 1213;
inline constexpr HostErrorCode kHostErrorInvalidGetParameter = 1215;
inline constexpr HostErrorCode kHostErrorFunctionMissing = 1224;
inline constexpr HostErrorCode kHostErrorSQL = 8310;

// The host's own wording of an error code, followed by nothing; "Unknown error" for codes the
// host does not produce itself.
std::string hostErrorText(int code);

// The line the host prints for a failed calculation or step: "error <code>: <text>".
std::string hostErrorLine(int code, const std::string &detail = {});

} // namespace tbx_host
