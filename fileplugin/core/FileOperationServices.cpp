// The installed services of the file and folder operations.
#include "fileplugin/core/FileOperationServices.h"

namespace varnel {

FileOperationServices &fileOperationServices() {
  static FileOperationServices services;
  return services;
}

} // namespace varnel
