// A container parameter described as an array: a referenced file's path, or each stream of an
// embedded file written into the session's private temporary folder and named by its type.
#include "mailplugin/containers/ContainerDescription.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/containers/ContainerArrayToData.h"
#include "mailplugin/containers/ContainerExport.h"
#include "mailplugin/containers/ContainerImport.h"
#include "mailplugin/containers/ContainerStreamFiles.h"
#include "mailplugin/containers/FNAMParser.h"
#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

// Turns a container value into an array variable for scripts. describeContainer first asks
// readContainerFileInfo what the value holds: plain text is handed back as text, a reference
// becomes its POSIX path, and embedded data goes through extractEmbedded. That function walks the
// streams in index order, adds the small known types as values and lets a ContainerExtraction
// write the others to files in the session's folder. The outcome reaches the caller's variable
// through setArray or setText, which replace its former value. installContainerServices registers
// the entry points the core calls.
constexpr const char *kSourceFile = "Plugin_UtilitiesEx";
// Upper limit for one read of compressed or text data. inflateStream keeps two stack buffers of
// this size, so raising it also raises stack use.
constexpr uint32_t kPieceSize = 16384;

// The high byte comes first and the result is signed: 02 80 gives 640, FF FF gives -1. The caller
// must supply two readable bytes.
int16_t bigEndian16(const uint8_t *bytes) {
  return static_cast<int16_t>((bytes[0] << 8) | bytes[1]);
}

// A stream's type as text: its four bytes, ending early at a zero byte.
std::string typeText(const tbx::QuadChar &type) {
  // Stopping at a zero byte keeps it out of the text, so the type compares equal to plain
  // literals; the bytes 'A', 'B', 0, 'C' give "AB".
  std::string text;
  for (int index = 0; index < 4 && type[index] != 0; ++index)
    text.push_back(static_cast<char>(type[index]));
  return text;
}

// Slashes become underscores here, while the export code's function of the same name asks for the
// item escape instead.
ucstring safeFileName(const ucstring &name) {
  return safeContainerFileName(name, SlashInFileName::underscore);
}

// Creates a new private file in the folder under the name, or the name with " 1", " 2", … before
// the extension when taken, and holds it; false when none could be made.
bool createUniqueFile(const std::string &folder, const ucstring &base, const ucstring &extension,
                      HeldNewFile *file, std::string *path) {
  // Attempt 0 offers the plain name and attempt 2 turns "photo" and ".jpg" into "photo 2.jpg". The
  // finished name is made safe as a whole, number and extension included.
  const auto candidate = [&](unsigned attempt) {
    ucstring name = base;
    if (attempt > 0)
      name += " "_uc + ucstringFromUTF8String(std::to_string(attempt));
    return safeFileName(name + extension);
  };
  // Mode 0600 asks for a file that only its owner can read and write.
  return createNewFile(folder, candidate, 0600, file, path, nullptr);
}

// One extraction: the container, its name, the session folder and the description being built.
class ContainerExtraction {
public:
  // Only a reference to the container is kept, so the container must outlive this object; the name
  // and folder are copied.
  ContainerExtraction(const tbx::BinaryData &container, const ucstring &fileName,
                      const std::string &folder)
      : container_(container), fileName_(fileName), folder_(folder) {
    // The extension includes its dot, so cutting its length off the end leaves the base:
    // "report.pdf" splits into "report" and ".pdf". A name without an extension stays whole as the
    // base.
    const ucstring extension = HLXFileRef::extractFileExtension(fileName);
    baseName_ = fileName.substr(0, fileName.size() - extension.size());
    extension_ = extension;
  }

  // Reads bytes [offset, offset + count) of stream `index`; false on a host failure.
  bool read(int32_t index, uint32_t offset, uint32_t count, uint8_t *buffer,
            tbx::errcode *code = nullptr) {
    // The host's code is passed on even on success, so a caller that gives `code` can quote it in
    // its message; zero is the host's success value.
    const tbx::errcode result = container_.GetData(index, offset, count, buffer);
    if (code)
      *code = result;
    return result == 0;
  }

  // Writes a stream unchanged, apart from a leading part that some types carry. Answers an error
  // text, empty on success, with the new file's path in `path`.
  ucstring exportStream(int32_t index, const std::string &type, std::string *path) {
    const ucstring extension =
        containerStreamExtension(type, extension_, UnknownStreamExtension::type);
    HeldNewFile file;
    if (!createUniqueFile(folder_, baseName_, extension, &file, path))
      return "Could not create the Exported File in the Folder: "_uc +
             ucstringFromUTF8String(*path, false);
    // For types in the table, dataOffset tells where the file's own bytes begin; an unlisted type
    // is written from its first byte.
    const ContainerStreamType *known = containerStreamType(type);
    return writeStreamToNewFile(container_, index, known ? known->dataOffset : 0, file);
  }

  // Inflates a zlib or gzip stream into a new file; an error removes the file.
  ucstring inflateStream(int32_t index, std::string *path) {
    // The file is created before anything is inflated, so each later failure only records `error`
    // and falls through to the common cleanup at the end.
    HeldNewFile file;
    if (!createUniqueFile(folder_, baseName_, extension_, &file, path))
      return "Could not create the Exported File in the Folder: "_uc +
             ucstringFromUTF8String(*path, false);
    z_stream stream{};
    // In zlib, 47 is the largest window (15) plus 32, which makes inflate recognise a zlib or gzip
    // header by itself.
    const int started = inflateInit2(&stream, 47);
    ucstring error;
    if (started != Z_OK)
      error = "Could not extract ZLIB stream; inflateInit2 returned: "_uc +
              ucstringFromUTF8String(std::to_string(started));
    const uint32_t size = container_.GetSize(index);
    uint8_t input[kPieceSize];
    uint8_t output[kPieceSize];
    int status = Z_OK;
    // The loop ends at the first error, at the end of the compressed data, or when the stream's
    // bytes are used up. A failed inflateInit2 has already set `error`, so inflate never runs on
    // an unprepared state.
    for (uint32_t done = 0; error.empty() && status != Z_STREAM_END && done < size;) {
      const uint32_t piece = std::min(kPieceSize, size - done);
      tbx::errcode code = 0;
      if (!read(index, done, piece, input, &code)) {
        error = "Could not extract ZLIB stream; Could not get data from container: "_uc +
                ucstringFromTbError(code);
        break;
      }
      // `done` counts bytes handed to zlib, which takes the whole piece in the inner loop before
      // the next one overwrites `input`.
      done += piece;
      stream.next_in = input;
      stream.avail_in = piece;
      // One piece of input can inflate to far more than one output buffer. A completely filled
      // buffer (avail_out of 0) means zlib may hold more, so inflate is called again before new
      // input is read.
      do {
        stream.next_out = output;
        stream.avail_out = kPieceSize;
        // When the last output exactly filled the buffer and no input is left, the extra call
        // makes no progress and answers Z_BUF_ERROR; the outer loop then supplies the next piece.
        status = inflate(&stream, Z_NO_FLUSH);
        // More input is needed: not a failure while pieces remain.
        if (status == Z_BUF_ERROR)
          break;
        if (status != Z_OK && status != Z_STREAM_END) {
          error = "Could not extract ZLIB stream; inflate returned: "_uc +
                  ucstringFromUTF8String(std::to_string(status));
          break;
        }
        // zlib lowers avail_out as it writes: with 16384 offered and 6384 left, 10000 bytes go to
        // the file.
        const size_t produced = kPieceSize - stream.avail_out;
        if (produced > 0 && !writeAllBytes(file.descriptor(), output, produced)) {
          error = "Error Writing Data to File."_uc;
          break;
        }
      } while (status != Z_STREAM_END && stream.avail_out == 0);
    }
    // Input that ran out before zlib saw its end marker counts as cut off. An empty stream never
    // enters the loop and is accepted as an empty file.
    if (error.empty() && status != Z_STREAM_END && size > 0)
      error = "Could not extract ZLIB stream; the compressed data ends early"_uc;
    // inflateEnd frees what inflateInit2 allocated, so it is due on error paths too, but only
    // after a successful start.
    if (started == Z_OK)
      inflateEnd(&stream);
    // Closing can report a delayed write failure, so its result counts; an earlier error is kept
    // because it names the first cause.
    if (file.closeFile() != 0 && error.empty())
      error = "Error Writing Data to File."_uc;
    if (!error.empty())
      file.remove();
    return error;
  }

  const tbx::BinaryData &container() const { return container_; }

private:
  const tbx::BinaryData &container_;
  ucstring fileName_;
  ucstring baseName_;
  ucstring extension_;
  std::string folder_;
};

// The message is built only while debugging is on. The caller passes its own __LINE__, so the log
// points to the branch that failed.
void logExportFailure(uint32_t line, const std::string &type, const ucstring &error) {
  if (debugMode() != debugModeOff)
    debugOutput(kSourceFile, line,
                "describeContainer: Error exporting stream: " + type +
                    "; Error: " + ucstringToUTF8String(error));
}

// The session's folder below the private temporary folder.
ucstring sessionFolder(const PluginVariables &session, std::string *folder) {
  // Answers an error text, empty on success. `folder` is built up step by step and is complete
  // only when the text is empty.
  HLXFileRef temporary;
  if (!temporary.setToSystemFolder(systemFolderTemporary))
    return "Could not get Temp Folder for Container Files."_uc;
  *folder = ucstringToUTF8String(temporary.pathAsString(pathStylePOSIX, true));
  // Trailing slashes are dropped before subfolders are selected; the size test keeps a lone "/"
  // from becoming empty.
  while (folder->size() > 1 && folder->back() == '/')
    folder->pop_back();
  if (!selectPrivateFolder(folder, "Mailvane_Plus Temp"))
    return "Could not create Plug-in Temp Folder for Container Files."_uc;
  std::string key;
  // From host 15.0 on the folder is named by the low 32 bits of the session ID, so 0x100000005
  // gives "5"; a low half of all ones gives "0". Older hosts use the thread number.
  if (envIsTb_15_0_Plus()) {
    const uint32_t low = static_cast<uint32_t>(session.sessionID);
    key = low == 0xFFFFFFFFu ? "0" : std::to_string(low);
  } else {
    key = std::to_string(static_cast<long>(session.thread));
  }
  if (!selectPrivateFolder(folder, key))
    return "Could not create Plug-in Thread Temp Folder for Container Files."_uc;
  return {};
}

// The type is set before the array is filled, because clearing drops the former value and
// mutableArrayValue is then used as the array.
void setArray(HLXVariable &variable, const HLXVariableArray &array) {
  variable.clear(false);
  variable.setType(varTypeArray);
  variable.mutableArrayValue().copyFromVariableArray(array);
}

void setText(HLXVariable &variable, const ucstring &text) {
  variable.clear(false);
  variable.setType(varTypeString);
  variable.mutableStringValue() = text;
}

// Adds the name, the compressed flag and the streams to `description`. Answers an error text, and
// in that case `description` has not been touched.
ucstring extractEmbedded(const tbx::Data &data, const ucstring &fileName,
                         HLXVariableArray *description) {
  tbx::BinaryDataUniquePtr container(data.GetBinaryData());
  tbx::ExprEnvUniquePtr environment;
  // The session decides the output folder and is looked up through the host's environment, so
  // nothing can be extracted without one.
  if (gTBX_ExternCallPtr == nullptr || gTBX_ExternCallPtr->currentEnvironment == nullptr ||
      gTBX_ExternCallPtr->currentEnvironment(environment.get()) != 0)
    return "Cound not extract container: could not get Tabrix environment"_uc;
  PluginVariablesHandle session;
  if (ucstring error = pluginVariablesForSession(environment.get(), &session, true, 10000);
      !error.empty() || session == nullptr)
    return "Could not extract container: "_uc + error;
  std::string folder;
  if (ucstring error = sessionFolder(*session, &folder); !error.empty())
    return error;

  ContainerExtraction extraction(*container, fileName, folder);
  HLXVariableArray streams;
  bool compressed = false;
  ucstring error;
  // Streams that are too short, unreadable or undecodable are mostly left out of the array without
  // failing the call; only a failed plain export below sets `error`.
  for (int32_t index = 0; index < container->GetCount(); ++index) {
    tbx::QuadCharUniquePtr code;
    container->GetType(index, *code);
    const std::string type = typeText(*code);
    const ucstring name = ucstringFromUTF8String(type, false);
    const uint32_t size = container->GetSize(index);
    uint8_t four[4] = {};
    if (type == "MAIN") {
      if (size >= 4 && extraction.read(index, 0, 4, four))
        streams.addStringVariable(name, ucstring(four, four + 4), true);
    } else if (type == "FNAM") {
      // The reference is read from the whole value, not from this stream's bytes. The call is
      // quiet and its error text unused, so an unreadable reference still gives an entry, built
      // from whatever fields were filled.
      ucstring protocol, path, itemName;
      bool byReference = false;
      getContainerFileInfo(data, &protocol, &path, &itemName, &byReference, true);
      HLXFileRef reference;
      reference.parsePath(path);
      reference.addItem(itemName);
      reference.mutableProtocol() = protocol;
      streams.addStringVariable(name, reference.pathAsString(pathStyleHost, true), true);
    } else if (type == "SIZE" || type == "DPI_") {
      // Both values stay 0 when the stream is shorter than four bytes or cannot be read. From host
      // 8.0 on the host decodes SIZE itself; DPI_ is decoded here on all hosts. The bytes 02 80 01
      // E0 give width 640 and height 480.
      int16_t first = 0, second = 0;
      if (type == "SIZE" && envIsTb_8_0_Plus()) {
        container->GetSIZEData(first, second);
      } else if (size >= 4 && extraction.read(index, 0, 4, four)) {
        first = bigEndian16(four);
        second = bigEndian16(four + 2);
      }
      HLXVariableArray pair;
      pair.addIntegerVariable(ucstringFromUTF8CStr(type == "SIZE" ? "width" : "horizontal"),
                              int64_t(first));
      pair.addIntegerVariable(ucstringFromUTF8CStr(type == "SIZE" ? "height" : "vertical"),
                              int64_t(second));
      streams.addArrayVariable(name, pair, true);
    } else if (type == "BAR#" || type == "BART") {
      std::vector<uint8_t> bytes(size);
      uint32_t done = 0;
      // A failed read ends the loop, and only the `done` bytes that arrived are decoded.
      while (done < size) {
        const uint32_t piece = std::min(kPieceSize, size - done);
        if (!extraction.read(index, done, piece, bytes.data() + done))
          break;
        done += piece;
      }
      if (std::unique_ptr<unichar[]> text = decodeTbUnicode(bytes.data(), done))
        streams.addStringVariable(name, ucstring(text.get()), true);
    } else if (type == "ZLIB") {
      std::string path;
      if (ucstring failure = extraction.inflateStream(index, &path); failure.empty()) {
        // Inflated data is listed as "FILE", not "ZLIB", since the file now holds plain content;
        // the Compressed entry records that it was packed. If inflating fails, the stream is
        // logged and left out and the flag stays as it was.
        streams.addStringVariable("FILE"_uc, "FILE:"_uc + ucstringFromUTF8String(path, false),
                                  true);
        compressed = true;
      } else {
        logExportFailure(__LINE__, type, failure);
      }
    } else {
      std::string path;
      if (ucstring failure = extraction.exportStream(index, type, &path); failure.empty()) {
        streams.addStringVariable(name, "FILE:"_uc + ucstringFromUTF8String(path, false), true);
      } else {
        logExportFailure(__LINE__, type, failure);
        // The loop goes on after a failed export, so further failures are logged too; the last one
        // is the text returned.
        error = failure;
      }
    }
  }
  if (!error.empty())
    return error;
  description->addStringVariable("FileName"_uc, fileName, true);
  description->addIntegerVariable("Compressed"_uc, int64_t(compressed ? 1 : 0), true);
  description->addArrayVariable("Streams"_uc, streams, true);
  return {};
}

} // namespace

// The variable is written once, at the end of the path taken. A value with no file reference and
// no text leaves it unchanged.
void describeContainer(const tbx::Data &data, HLXVariable *variable) {
  ucstring protocol, path, fileName;
  bool byReference = false;
  ucstring error;
  const ContainerFileInfoResult found =
      readContainerFileInfo(data, &protocol, &path, &fileName, &byReference, true, &error);
  if (found == ContainerFileInfoResult::noPath) {
    const ucstring text = ucstringFromTBXText(data.GetAsText());
    if (!text.empty())
      setText(*variable, text);
    return;
  }
  HLXVariableArray description;
  if (found == ContainerFileInfoResult::failed) {
    error = "There was an error getting the file info from the container: "_uc + error;
  } else {
    // An embedded file without a stored name still needs one for its output. An empty container
    // also gets here, since the quiet read reports it as found, and is described with an empty
    // Streams array.
    if (fileName.empty())
      fileName = "Untitled"_uc;
    if (byReference) {
      HLXFileRef file;
      file.parsePath(path);
      file.addItem(fileName);
      if (!file.fileExists()) {
        error = "The Referenced File in the Container does not exist."_uc;
      } else {
        description.addStringVariable("ByRef"_uc, file.pathAsString(pathStylePOSIX, true), true);
        setArray(*variable, description);
        return;
      }
    } else {
      // The name is made safe before it becomes part of any path in the session folder; the
      // FileName entry shows this safe form.
      error = extractEmbedded(data, safeFileName(fileName), &description);
      if (error.empty()) {
        setArray(*variable, description);
        return;
      }
    }
  }
  setText(*variable, error);
}

// The core reaches both directions through these function pointers, so this must run before it
// converts container parameters or description arrays.
void installContainerServices() {
  PluginServices &services = pluginServices();
  services.describeContainer = describeContainer;
  services.containerFromDescription = sqlContainerArrayToData;
}
