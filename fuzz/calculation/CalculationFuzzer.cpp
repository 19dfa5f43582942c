// The host stand-in's calculations: parsed and evaluated over a small in-memory database, without
// plug-ins, with Evaluate and nesting deep enough to reach the depth limits.
#include "host/app/CalculationEvaluator.h"

#include <string>

namespace {

struct Host {
  Host() {
    database.execute("CREATE TABLE Contacts (Name TEXT, Age INTEGER, Height REAL, Born DATE, "
                     "Wakes TIME, Seen TIMESTAMP, Photo BLOB)");
    database.execute("INSERT INTO Contacts VALUES ('Ann', 41, 1.5, '1984-02-29', '07:30:05', "
                     "'2020-01-02 03:04:05', x'010203')");
  }
  tbx_host::HostSettings settings;
  tbx_host::HostDatabase database;
  tbx_host::FunctionRegistry registry;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Host host;
  const std::string text(reinterpret_cast<const char *>(data), size);
  try {
    tbx_host::parseParameterList(text);
  } catch (const tbx_host::CalculationError &) {
  }
  tbx_host::CalculationEvaluator evaluator(host.settings, host.database, host.registry);
  evaluator.evaluate(text);
  return 0;
}
