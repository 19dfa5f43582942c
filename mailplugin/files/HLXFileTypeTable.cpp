// The file-type table of the open and save panels and the conversion of requested types into the
// entries the panels read: description, extensions, Mac file type and format code, split by "|".
#include "mailplugin/files/HLXFileRefEx.h"

#include <array>
#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// The Targa Image row fills all eight places, so a ninth key in a row needs a larger number here,
// or the table does not compile.
constexpr size_t kMostKeysOfARow = 8;

// One entry of the table with the names under which it can be requested. Keys must be written in
// upper case, because keyOf turns the ASCII letters of a request into capitals first, and a key
// with a small letter could not match.
struct FileTypeRow {
  const char *entry;
  // Places that a row leaves out are null, because aggregate initialisation zeroes the rest of the
  // array.
  std::array<const char *, kMostKeysOfARow> keys;
};

// Every key is unique across the table, so the order of the rows decides nothing.
const FileTypeRow kFileTypes[] = {
    {"3DMF Image|.3dmf/.3dm|3DMF|", {"3DMF", "3DMF IMAGE", "3DMETAFILE"}},
    {"Hasselblad Raw Image|.3fr||3FR", {"3FR", "HASSELBLAD", "HASSELBLAD RAW IMAGE"}},
    {"AAI Dune Image|.aai||AAI", {"AAI", "AAI DUNE IMAGE"}},
    {"PFS: 1st Publisher clip art|.art||ART", {"ART", "PFS: 1ST PUBLISHER CLIP ART"}},
    {"Sony Alpha Raw Image|.arw||ARW", {"ARW", "SONY ALPHA RAW IMAGE"}},
    {"AVS X Image|.avs||AVS", {"AVS", "AVS X IMAGE"}},
    {"BMP Image|.bmp|BMPf|BMP",
     {"BMP", "BMPF", "BITMAP", "BMP IMAGE", "MICROSOFT WINDOWS BITMAP IMAGE"}},
    {"CALS raster file|.cal/.cals/.ras/.dcl||CAL",
     {"CAL", "CALS", "CALS RASTER FILE", "CONTINUOUS ACQUISITION AND LIFE-CYCLE SUPPORT TYPE 1"}},
    {"Cineon Image|.cin||CIN", {"CIN", "CINEON IMAGE"}},
    {"Canon Raw Image|.cr2/.crw/.ciff||CR2", {"CR2", "CRW", "CIFF", "CANON RAW IMAGE"}},
    {"Microsoft Cursor|.cur||CUR", {"CUR", "CURSOR", "MICROSOFT CURSOR"}},
    {"Dr Halo Image|.cut||CUT", {"CUT", "DR HALO IMAGE"}},
    {"DICOM Image|.dcm/.dicom||DCM", {"DCM", "DICOM", "DICOM IMAGE"}},
    {"Kodak Raw Image|.dcr/.k25/.kdc||DCR", {"DCR", "K25", "KDC", "KODAK RAW IMAGE"}},
    {"Microsoft DirectDraw Surface|.dds||DDS",
     {"DDS", "DIRECTDRAW", "MICROSOFT DIRECTDRAW SURFACE"}},
    {"Digital Negative|.dng||DNG", {"DNG", "DIGITAL NEGATIVE"}},
    {"Word Documents|.doc/.docx||", {"DOC", "DOCX", "WORD"}},
    {"Digital Picture eXchange Format|.dpx||DPX", {"DPX", "DIGITAL PICTURE EXCHANGE FORMAT"}},
    {"EPS File|.eps/.epi/.epsi/.epsf|EPS |", {"EPS", "EPI", "EPSF", "EPSI", "EPS FILE"}},
    {"Epson Raw Image|.erf||ERF", {"ERF", "EPSON RAW IMAGE"}},
    {"Flexible Image Transport System|.fit/.fits/.fts||FITS",
     {"FIT", "FITS", "FTS", "FLEXIBLE IMAGE TRANSPORT SYSTEM"}},
    {"FLIC Animation|.flc/.fli/.flic|FLC |", {"FLC", "FLI", "FLIC", "FLIC ANIMATION"}},
    {"FlashPix Image|.fpx|FPix|", {"FPIX", "FPX", "FLASHPIX", "FLASHPIX IMAGE"}},
    {"Group 3 FAX|.g3/.fax||FAX", {"G3", "FAX", "GROUP 3 FAX"}},
    {"GIF Image|.gif|GIFf|GIF",
     {"GIF", "GIFF", "GIF87", "GIF IMAGE", "COMPUSERVE GRAPHICS INTERCHANGE FORMAT",
      "GRAPHICS INTERCHANGE FORMAT"}},
    {"Group4|.group4||GROUP4", {"GROUP4", "RAW CITT GROUP4"}},
    {"Slow Scan Television|.hrz||HRZ", {"HRZ", "SLOW SCAN TELEVISION"}},
    {"HTML File|.htm/.html|MOSS|", {"HTM", "HTML", "HTML FILE"}},
    {"Microsoft Icon|.ico||ICO", {"ICO", "ICON", "MICROSOFT ICON"}},
    {"IPL Image Sequence|.ipl||IPL", {"IPL", "IPL IMAGE SEQUENCE"}},
    {"JPEG-2000 Code Stream|.j2c/.jpc||J2C", {"J2C", "JPC", "JPEG-2000 CODE STREAM"}},
    {"JBIG Image|.jbig/.bie/.jbg||JBIG",
     {"JBIG", "JBG", "BIE", "JBIG IMAGE", "JOINT BI-LEVEL IMAGE EXPERTS GROUP INTERCHANGE FORMAT"}},
    {"JPEG Network Graphics|.jng||JNG", {"JNG", "JPEG NETWORK GRAPHICS"}},
    {"JPEG-2000 Image|.jp2/.jpx/.j2k||JP2", {"JP2", "JPX", "J2K", "JPEG-2000", "JPEG-2000 IMAGE"}},
    {"JPEG Image|.jpg/.jpeg/.jpe/.pjpeg/.jfif|JPEG|JPEG",
     {"JPG", "JPEG", "JPE", "PJPEG", "JFIF", "JPEG IMAGE",
      "JOINT PHOTOGRAPHIC EXPERTS GROUP JFIF FORMAT"}},
    {"MacPaint Image|.mac/.pnt|PNTG|MAC", {"MACPAINT", "MAC", "PNT", "PNTG", "MACPAINT IMAGE"}},
    {"Magick Image File Format|.miff||MIFF", {"MIFF", "MAGICK IMAGE FILE FORMAT"}},
    {"Multiple-Image Network Graphics|.mng||MNG", {"MNG", "MULTIPLE-IMAGE NETWORK GRAPHICS"}},
    {"Minolta Raw Image|.mrw||MRW", {"MRW", "MINOLTA RAW IMAGE"}},
    {"Magick Scripting Language|.msl||MSL", {"MSL", "MAGICK SCRIPTING LANGUAGE"}},
    {"MTV Raytracing Image|.mtv||MTV", {"MTV", "MTV RAYTRACING IMAGE"}},
    {"Magick Vector Graphics|.mvg||MVG", {"MVG", "MAGICK VECTOR GRAPHICS"}},
    {"Nikon Raw Image|.nef||NEF", {"NEF", "NIKON RAW IMAGE"}},
    {"Olympus Raw Image|.orf||ORF", {"ORF", "OLYMPUS RAW IMAGE"}},
    {"On-The-Air Bitmap|.otb||OTB", {"OTB", "ON-THE-AIR BITMAP"}},
    {"16bit/pixel Interleaved YUV|.pal||PAL", {"PAL", "16BIT/PIXEL INTERLEAVED YUV"}},
    {"Palm Pixmap|.palm||PALM", {"PALM", "PALM PIXMAP"}},
    {"Common 2-Dimensional Bitmap Format|.pam||PAM", {"PAM", "COMMON 2-DIMENSIONAL BITMAP FORMAT"}},
    {"Portable Bitmap Format|.pbm||PBM", {"PBM", "PORTABLE BITMAP FORMAT"}},
    {"Photo CD|.pcd/.pcds||PCD", {"PCD", "PCDS", "PHOTO CD"}},
    {"ZSoft Paintbrush Image|.pcx/.pcc/.dcx||PCX", {"PCX", "PCC", "DCX", "ZSOFT PAINTBRUSH IMAGE"}},
    {"Palm Database Imageviewer Format|.pdb||PDB", {"PDB", "PALM DATABASE IMAGEVIEWER FORMAT"}},
    {"Acrobat PDF File|.pdf|PDF |PDF",
     {"PDF", "ACROBAT", "ACROBAT PDF FILE", "PORTABLE DOCUMENT FORMAT"}},
    {"Portable Document Archive Format|.pdfa||PDFA", {"PDFA", "PORTABLE DOCUMENT ARCHIVE FORMAT"}},
    {"Portable Float Format|.pfm||PFM", {"PFM", "PORTABLE FLOAT FORMAT"}},
    {"Pentax Raw Image|.pef||PEF", {"PEF", "PENTAX RAW IMAGE"}},
    {"Embrid Embroidery Format|.pes||PES", {"PES", "EMBRID EMBROIDERY FORMAT"}},
    {"Portable Graymap Format|.pgm||PGM", {"PGM", "PORTABLE GRAYMAP FORMAT"}},
    {"Personal Icon|.picon||PICON", {"PICON", "PERSONAL ICON"}},
    {"PICT Image|.pic/.pict/.pct|PICT|PICT",
     {"PICT", "PIC", "PCT", "PICT IMAGE", "PICTURE", "APPLE MACINTOSH QUICKDRAW"}},
    {"PICS Image|.pics|PICS|", {"PICS", "PICS IMAGE"}},
    {"Alias Pix Image|.pix/.matte/.mask/.alpha/.als/.rla||PIX", {"PIX", "RLA", "ALIAS PIX IMAGE"}},
    {"PNG Image|.png|PNGf|PNG",
     {"PNG", "PNGF", "PNG8", "PNG24", "PNG32", "PNG IMAGE", "PORTABLE NETWORK GRAPHICS"}},
    {"Portable Pixmap Format|.ppm||PPM", {"PPM", "PORTABLE PIXMAP FORMAT"}},
    {"Adobe Large Document Format|.psb||PSB", {"PSB", "ADOBE LARGE DOCUMENT FORMAT"}},
    {"Photoshop Image|.psd|8BPS|PSD",
     {"PSD", "8BPS", "PHOTOSHOP", "PHOTOSHOP IMAGE", "ADOBE PHOTOSHOP DOCUMENT"}},
    {"Pyramid Encoded TIFF|.ptif||PTIF", {"PTIF", "PYRAMID ENCODED TIFF"}},
    {"Seattle File Works Image|.pwp/.sfw||PWP", {"PWP", "SFW", "SEATTLE FILE WORKS IMAGE"}},
    {"QuickDraw GX Picture|.qdgx|qdgx|", {"QDGX", "QUICKDRAWGX", "QUICKDRAW GX PICTURE"}},
    {"QuickTime Image|.qif/.qtif/.qt/.qti|qtif|",
     {"QIF", "QTIF", "QT", "QTI", "QTIMAGE", "QUICKTIME", "QUICKTIME IMAGE"}},
    {"Fujifilm Raw Image|.raf||RAF", {"RAF", "FUJIFILM RAW IMAGE"}},
    {"Utah Run Length Encoded Image|.rle||RLE", {"RLE", "UTAH RUN LENGTH ENCODED IMAGE"}},
    {"Scitex Continuous Tone Picture|.sct||SCT", {"SCT", "SCITEX CONTINUOUS TONE PICTURE"}},
    {"SGI Image|.sgi|.SGI|SGI",
     {"SGI", ".SGI", "SGI IMAGE", "SILICON GRAPHICS IMAGE", "IRIX RGB IMAGE"}},
    {"Sony Raw Image|.sr2/.srf||SR2", {"SR2", "SRF", "SONY RAW IMAGE"}},
    {"SUN Rasterfile|.sun/.ras||SUN", {"SUN", "RAS", "SUN RASTERFILE"}},
    {"Shockwave Flash|.swf/.swfl|SWFL|", {"SWF", "SWFL", "SHOCKWAVE", "SHOCKWAVE FLASH"}},
    {"Targa Image|.tga/.tpic/.vda/.vst|TPIC|TGA",
     {"TGA", "TPIC", "VDA", "VST", "ICB", "TARGA", "TARGA IMAGE", "TRUEVISION TARGA IMAGE"}},
    {"PSX TIM|.tim||TIM", {"TIM", "PSX TIM"}},
    {"Text File|.txt|TEXT|", {"TXT", "TEXT"}},
    {"TIFF Image|.tif/.tiff|TIFF|TIFF", {"TIF", "TIFF", "TIFF IMAGE", "TAGGED IMAGE FILE FORMAT"}},
    {"Vicar Rasterfile Format|.vicar||VICAR", {"VICAR", "VICAR RASTERFILE FORMAT"}},
    {"Visual Image Directory|.vid||VID", {"VID", "VISUAL IMAGE DIRECTORY"}},
    {"Khoros Visualization Image|.viff/.xv||VIFF", {"VIFF", "XV", "KHOROS VISUALIZATION IMAGE"}},
    {"Wireless Bitmap|.wbm/.wbmp/.wbp||WBMP", {"WBMP", "WBM", "WBP", "WIRELESS BITMAP"}},
    {"Windows Meta File|.wmf/.wmz||WMF", {"WMF", "WMZ", "WINDOWS META FILE"}},
    {"WordPerfect Graphics|.wpg||WPG", {"WPG", "WORDPERFECT GRAPHICS"}},
    {"Sigma Raw Image|.x3f||X3F", {"X3F", "SIGMA RAW IMAGE"}},
    {"X Windows System Bitmap|.xbm||XBM", {"XBM", "X WINDOWS SYSTEM BITMAP"}},
    {"GIMP Image|.xcf||XCF", {"XCF", "GIMP IMAGE"}},
    {"Excel Files|.xls/.xlsx||", {"XLS", "XLSX", "EXCEL"}},
    {"X Windows System Pixmap|.xpm||XPM", {"XPM", "X WINDOWS SYSTEM PIXMAP"}},
    {"All Files|.*|", {"ALL", "ANY"}},
};

// The table's entry for the key, or null.
const char *entryForKey(const std::string &key) {
  // Compares whole keys in table order, so "JPEG IMAG" finds nothing. The null test must come
  // before the comparison, since comparing a std::string with a null pointer is undefined. The
  // answer points to a string literal, so nobody frees it and it stays valid while the program
  // runs.
  for (const FileTypeRow &row : kFileTypes)
    for (const char *candidate : row.keys)
      if (candidate != nullptr && key == candidate)
        return row.entry;
  // Null tells generateFileTypeList to build an entry from the name itself or to drop the item.
  return nullptr;
}

// A requested name in key form: the low byte of each unit, ASCII letters in upper case.
std::string keyOf(const ucstring &name) {
  // Turns "jpeg image" into "JPEG IMAGE". Blanks inside the name stay and count in the comparison;
  // the caller has already trimmed the outer ones.
  std::string key;
  key.reserve(name.size());
  for (unichar unit : name) {
    const char byte = static_cast<char>(unit & 0xFF);
    // 'j' is 106, and 106 - 97 + 65 gives 74, which is 'J'. Bytes from 0x80 up fall outside the
    // range whether char is signed or not, so they pass unchanged.
    key.push_back(byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte);
  }
  return key;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one is found at every
// place and the loop would not end.
ucstring replaceAll(ucstring value, const ucstring &from, const ucstring &to) {
  for (size_t at = value.find(from); at != ucstring::npos; at = value.find(from, at + to.size()))
    value.replace(at, from.size(), to);
  return value;
}

// The extensions of a custom entry: no blanks, "*." as ".", and ",", ";" and "\\" as "/".
ucstring cleanExtensions(ucstring extensions) {
  ucstring cleaned;
  for (unichar unit : extensions) {
    // A blank is dropped and does not separate: "jpg png" becomes "jpgpng", while "jpg, png"
    // becomes "jpg/png".
    if (unit == ' ')
      continue;
    cleaned.push_back(unit == ',' || unit == ';' || unit == '\\' ? u'/' : unit);
  }
  // Done after the blanks are gone, so that "* .jpg" is shortened as well. The pattern for any
  // file, "*.*", becomes ".*", the form the All Files row uses.
  return replaceAll(cleaned, "*."_uc, "."_uc);
}

// A Mac file type of exactly four characters: "????" for none, else filled with blanks or cut.
ucstring fourCharacterType(const ucstring &type) {
  // Gives "PDF " for "PDF" and "JPEG" for "JPEGX". The fields arrive trimmed, so a closing blank
  // that belongs to a type is lost on the way and put back here.
  if (type.empty())
    return "????"_uc;
  ucstring four = type.substr(0, 4);
  four.resize(4, u' ');
  return four;
}

// The fields of a custom entry split at its first three bars, each trimmed; a fourth bar stays in
// the format code.
std::array<ucstring, 4> customFields(const ucstring &entry) {
  // The fields start empty, and those behind the last bar found stay so. "My Images|*.jpg" has its
  // bar at 9: field 0 takes the first nine characters, field 1 takes the rest from 10, and fields
  // 2 and 3 remain empty.
  std::array<ucstring, 4> fields;
  size_t start = 0;
  for (size_t field = 0; field < 4; ++field) {
    // The fourth field does not look for a bar and so takes the whole rest of the entry.
    const size_t bar = field < 3 ? entry.find(u'|', start) : ucstring::npos;
    fields[field] =
        stringTrim(entry.substr(start, bar == ucstring::npos ? ucstring::npos : bar - start));
    if (bar == ucstring::npos)
      break;
    // May equal the length of the entry when a bar is its last character. That is still a valid
    // start for find and substr, and the next field comes out empty.
    start = bar + 1;
  }
  return fields;
}

} // namespace

// Rewrites the list in place and keeps the order of the items that remain. Duplicates are not
// merged: "JPG" and "JPEG" both turn into the same JPEG entry and appear twice.
void HLXFileRefEx::generateFileTypeList(ucstringlist *types, bool keepUnlisted) {
  if (types == nullptr || types->empty())
    return;
  // Made only in debug mode and kept until the function returns, so each output below has to test
  // it for null first.
  std::unique_ptr<FunctionDebug> trace;
  if (debugMode() != debugModeOff)
    trace =
        std::make_unique<FunctionDebug>(__FILE__, __LINE__, "HLXFileRefEx::generateFileTypeList");
  // The loop header does not advance. erase answers the item after the removed one, and a further
  // step would skip that item or run past the end.
  for (auto item = types->begin(); item != types->end();) {
    const ucstring trimmed = stringTrim(*item);
    if (trimmed.empty()) {
      if (trace)
        trace->output(__LINE__, "Removing Empty Type"_uc);
      item = types->erase(item);
      continue;
    }
    ucstring name = trimmed;
    if (trimmed.find(u'|') != ucstring::npos) {
      std::array<ucstring, 4> fields = customFields(trimmed);
      // Extensions or a Mac file type make the item a custom entry that bypasses the table. With
      // both empty, the description is looked up as a plain name: "JPEG||" is treated like "JPEG",
      // and a format code given without the other two is dropped.
      if (!fields[1].empty() || !fields[2].empty()) {
        if (!fields[1].empty())
          fields[1] = cleanExtensions(fields[1]);
        // "Photos|*.jpg, *.jpeg|JPEG" is put together again as "Photos|.jpg/.jpeg|JPEG|", with
        // three bars even where the request had fewer.
        const ucstring bar = "|"_uc;
        *item = fields[0] + bar + fields[1] + bar + fourCharacterType(fields[2]) + bar + fields[3];
        ++item;
        continue;
      }
      name = fields[0];
    }
    // The table goes first, so keepUnlisted matters only for names it lacks. With it set, "abc"
    // becomes "abc Files|.abc||" in the case it was given; without it, the item is removed.
    if (const char *entry = entryForKey(keyOf(name))) {
      *item = ucstringFromUTF8CStr(entry);
      ++item;
    } else if (keepUnlisted) {
      *item = name + " Files|."_uc + name + "||"_uc;
      ++item;
    } else {
      if (trace)
        trace->output(__LINE__, "Unknown File Type: "_uc + name + "; discarding"_uc);
      item = types->erase(item);
    }
  }
}
