// Writes the files that follow the table of picture kinds, into FOLDER: the
// MIME type of the pictures, the viewer's desktop entry, and the page's
// list of the pictures' extensions.
//
//   make_kinds_files FOLDER
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/picture_kinds.h"

namespace {

using formats::picture_kinds::Kind;
using formats::picture_kinds::kKinds;

// The cast to unsigned char is needed because std::tolower is undefined for the negative values a
// plain char can hold.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// ".BMN, .BMX, .BMF", or with another separator.
std::string Extensions(std::string_view separator) {
  std::string list;
  for (const Kind& kind : kKinds) {
    // The separator goes in front of an entry once the list has one, so none leads or trails, and
    // an empty table gives an empty string.
    if (!list.empty()) list += separator;
    list += "." + std::string(kind.extension);
  }
  return list;
}

// Builds one glob per kind. The type name here must stay the same as the one in ViewerEntry's
// MimeType line, or the desktop would not link these pictures to the viewer.
std::string MimeType() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- The row-RLE pictures, in any case; written by the build from its table of them. -->\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"image/x-bmn\">\n"
      "    <comment>Row-RLE picture</comment>\n"
      "    <generic-icon name=\"image-x-generic\"/>\n";
  for (const Kind& kind : kKinds) {
    xml += "    <glob pattern=\"*." + Lower(kind.extension) + "\"/>\n";
  }
  return xml + "  </mime-type>\n</mime-info>\n";
}

// The desktop replaces %f with the path of a single file. The comment shown to users lists the
// extensions straight from the table, so a new kind appears there without an edit.
std::string ViewerEntry() {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=GLYADELO picture viewer\n"
         "GenericName=Picture viewer\n"
         "Comment=Shows a row-RLE picture (" +
         Extensions(", ") +
         ") until a key is pressed\n"
         "Exec=GLYADELO %f\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=image/x-bmn;\n"
         "Categories=Graphics;Viewer;\n"
         "Icon=image-x-generic\n";
}

std::string PageList() {
  std::string list;
  for (const Kind& kind : kKinds) {
    // The first operand is made a std::string because two character pointers cannot be joined with
    // +. Kinds BMN and BMX would give 'BMN', 'BMX'; the text goes in unescaped, so an extension
    // must hold no quote or backslash.
    list += std::string(list.empty() ? "" : ", ") + "'" + std::string(kind.extension) + "'";
  }
  return "// The pictures' extensions, written by the build from its table of them.\n"
         "const PICTURE_EXTENSIONS = [" +
         list + "];\n";
}

// Closing before the test flushes the buffer, so a write that fails only at the end, as on a full
// disk, is still reported.
bool Write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "make_kinds_files: cannot write %s\n", file.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_kinds_files FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  // The && chain stops at the first failure: files before it stay written, later ones are not
  // attempted.
  const bool written = Write(folder / "bmn-tools.xml", MimeType()) &&
                       Write(folder / "bmn-tools-glyadelo.desktop", ViewerEntry()) &&
                       Write(folder / "picture_kinds.js", PageList());
  return written ? 0 : 1;
}
