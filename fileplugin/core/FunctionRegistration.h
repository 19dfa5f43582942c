// Registering the plug-in's functions with the host at init, in four phases, and withdrawing them
// at shutdown; the late registration of optional functions by switch.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <string_view>

namespace varnel {

inline constexpr int16_t kEmptyFunctionNameError = -92;
inline constexpr const char *kRegistrationErrorPrefix =
    "VnRegExternalFunc: Error with function ID= ";

// The host object holding the plug-in id "Kx4q", made on first use.
const tbx::QuadChar &getPluginId();
// The three texts every registration of a function or a step fills in turn, made on first use:
// a text filled again keeps its memory, so that registering allocates next to nothing.
struct RegistrationTexts {
  tbx::TextUniquePtr name;
  tbx::TextUniquePtr prototype; // a step's definition
  tbx::TextUniquePtr description;
};
RegistrationTexts &registrationTexts();
// Sets a registration text to the UTF-8 bytes.
void assignUtf8(tbx::Text &text, std::string_view source);
// Deletes that object (at unload).
void releasePluginIdObject();

// Registers one function of the table; a negative selector uses the string id as the host id.
int16_t registerExternalFunction(int32_t stringId, int16_t minimumParameters,
                                 int16_t maximumParameters, uint32_t flags, int32_t idSelector);
int16_t registerFunctionWithHost(const tbx::QuadChar &pluginId, int16_t hostId,
                                 const tbx::Text &name, const tbx::Text &prototype,
                                 const tbx::Text &description, int16_t minimumParameters,
                                 int16_t maximumParameters, uint32_t flags,
                                 tbx::ExternalFunctionCallback callback);
// VnFile_ResolveAlias, VnFile_SetMovieMetaData, VnFile_ExportToFile or VnFile_IsFree once, when
// its flag is clear; 0 for any other id or a set flag.
int16_t registerOptionalFunction(int16_t id);
// Lowers the registration count, then asks the host.
int16_t unregisterExternalFunction(const tbx::QuadChar &pluginId, int16_t hostId);

// The registrations of init: phases 1 to 3 of the functions, then the script steps when the
// extension version is 57 or more and the last always-registered function succeeded. Answers the
// outcome of the last registration made in phases 3 and 4.
int16_t registerAllFunctions();
// The withdrawal at shutdown; answers the running error of the chains.
int16_t unregisterAllFunctions();

} // namespace varnel
