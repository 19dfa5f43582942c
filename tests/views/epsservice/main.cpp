// A test Pagewright: answers each "convert" request with the PDF in $TBX_TEST_EPS_PDF, after
// writing the PostScript it got to $TBX_TEST_EPS_RECORD, and counting requests in
// $TBX_TEST_EPS_COUNT. $TBX_TEST_EPS_MODE changes how it answers:
//   slow        every answer comes after 3 seconds;
//   fail-first  the first request ends the service abruptly (its connection fails);
//   late-first  the first answer ($TBX_TEST_EPS_LATE_PDF) comes after 2.5 seconds.
#include <xpc/xpc.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string setting(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number of this request, from 1, kept across service processes.
int countRequest() {
  const std::string path = setting("TBX_TEST_EPS_COUNT");
  int count = 0;
  std::istringstream(readFile(path)) >> count;
  std::ofstream(path, std::ios::trunc) << ++count;
  return count;
}

void handleMessage(xpc_connection_t connection, xpc_object_t message) {
  if (xpc_get_type(message) != XPC_TYPE_DICTIONARY)
    return;
  const int request = countRequest();
  const std::string mode = setting("TBX_TEST_EPS_MODE");
  size_t length = 0;
  const void *postScript = xpc_dictionary_get_data(message, "PSData", &length);
  std::ofstream(setting("TBX_TEST_EPS_RECORD"), std::ios::binary | std::ios::trunc)
      .write(static_cast<const char *>(postScript), static_cast<std::streamsize>(length));
  if (mode == "fail-first" && request == 1)
    _exit(3);
  std::string pdf = readFile(setting("TBX_TEST_EPS_PDF"));
  if (mode == "slow")
    std::this_thread::sleep_for(std::chrono::seconds(3));
  if (mode == "late-first" && request == 1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    pdf = readFile(setting("TBX_TEST_EPS_LATE_PDF"));
  }
  xpc_object_t reply = xpc_dictionary_create_reply(message);
  if (!reply)
    return;
  xpc_dictionary_set_data(reply, "PDFData", pdf.data(), pdf.size());
  xpc_connection_send_message(connection, reply);
  xpc_release(reply);
}

} // namespace

int main() {
  xpc_main([](xpc_connection_t connection) {
    xpc_connection_set_event_handler(
        connection, [connection](xpc_object_t event) { handleMessage(connection, event); });
    xpc_connection_resume(connection);
  });
}
