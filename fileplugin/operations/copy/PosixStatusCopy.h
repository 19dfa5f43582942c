// What the POSIX file and folder copies share: descriptors closed on every way out, and an
// item's status copied between two open descriptors.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

// Closes a descriptor when it goes.
class Descriptor {
public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0)
      close(descriptor_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }

private:
  int descriptor_;
};

// Owner and group where the process may set them, mode, every extended attribute (after the
// mode, so that an access-control list stays as it was), then the access and modification times.
bool copyDescriptorStatus(int source, int destination, const struct stat &status);

} // namespace varnel
