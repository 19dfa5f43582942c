// VnFile_Search: the files and folders below a folder whose names contain, or equal, a search
// name, as HFS paths one a line, found by one of three engines.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// The engines, in the order the choice considers them.
enum class SearchEngine { Enumeration, MetadataQuery, CatalogueSearch };
// The engine a search runs: the enumeration with "-Exhaustive", the metadata query with
// "-UseSpotlight"; otherwise the enumeration on hosts of extension version 55 or more on systems
// whose major and minor version numbers are both 10 or more, else the catalogue search.
SearchEngine chooseSearchEngine(int32_t extensionVersion, int32_t systemMajor, int32_t systemMinor,
                                bool useSpotlight, bool exhaustive);

// VnFile_Search.
int32_t searchImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                   tbx::Data &result);

} // namespace varnel
