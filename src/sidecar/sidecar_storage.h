#pragma once
// Where the sidecar lives in each format, and how it is written and read.
// An .odmap keeps the document and the blobs as archive members under
// "zelvarin/"; a GD5 map directory keeps them as files in its subdirectory
// "zelvarin_sidecar". A GD5 writer fails when a sidecar file cannot be
// stored, as for any other file of the map. A reader goes on without a
// sidecar it cannot read or apply, and its Report says so.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/report.h"
#include "core/world.h"
#include "core/zip_archive.h"
#include "sidecar/sidecar_document.h"

namespace zelvarin {

// Archive members.
inline constexpr char kSidecarArchivePrefix[] = "zelvarin/";
inline constexpr char kSidecarArchiveDocument[] = "zelvarin/sidecar.json";
inline constexpr char kSidecarArchiveBlobPrefix[] = "zelvarin/blobs/";
// The warning of a reader that goes on without a sidecar the map holds.
inline constexpr char kSidecarUnreadable[] = "sidecar.unreadable";

// Map directory files.
inline constexpr char kSidecarDirectory[] = "zelvarin_sidecar";
inline constexpr char kSidecarDocumentFile[] = "sidecar.json";
inline constexpr char kSidecarBlobsDirectory[] = "blobs";

// Why a name may not be stored or taken as a blob, nor used as the name of an
// archive member: empty when it may. The name must stay inside the folder it
// is stored or unpacked into on every system, so "\" counts as a separator
// as well as "/": it must not be empty, begin with a separator (absolute) or
// end in one (a folder, not a file), hold a component ".." or one that begins
// with a drive ("C:"), nor hold a zero byte (which would cut it short).
std::string_view unsafeNameReason(const std::string& name);
bool isSafeBlobName(const std::string& name);
// The same for the whole name of an archive member, which must also fit the
// zip's name field.
std::string_view unsafeMemberNameReason(const std::string& name);
// The same for a directory entry's name, which ends in its one "/".
std::string_view unsafeDirectoryNameReason(const std::string& directory);

// A name a writer left out, and why.
struct RefusedName {
    std::string name;
    std::string reason;
};

// The warning's text for a name left out: "left out the " + `what` + " " +
// the name quoted (control bytes escaped, bytes that are not UTF-8 replaced,
// cut after 160 bytes) + ": " + the reason.
std::string leftOutMessage(const std::string& what, const RefusedName& refused);

// The document a map directory's sidecar stores, as the bytes of its text
// (printed straight into them: a document of tens of megabytes is not copied
// again into a string). `extra` is merged into the document's data two
// levels deep (extra[A][B] replaces data[A][B]); the nation keys are stored
// under the names the map gives the nations (`gd5Names`, key -> GD5 name),
// which is how the reader looks them up. The World is not changed. Throws
// the JSON library's error for a text that is not UTF-8 or a level of
// `extra` of the wrong kind.
// `written`, when given, is the writer's record of what it wrote
// (written_values.h), stored with the document.
Bytes gd5SidecarText(const World& world, const Json& extra, const WrittenNationNames& gd5Names = {},
                     const Json* written = nullptr);
// The same text from a World the caller gives up, printed straight from it:
// `extra` is laid over its sidecar data; it keeps everything else.
Bytes gd5SidecarText(World&& world, const Json& extra, const WrittenNationNames& gd5Names = {},
                     const Json* written = nullptr);

// Why a blob cannot be stored as a file of its own in a GD5 map's sidecar
// folder, judged on its name alone: "" when it can. Beyond the names that are
// never stored (unsafeNameReason), a folder cannot hold a name with an empty
// or "." piece (it would land on the name without that piece), a piece
// longer than a file name may be, a name nested more than 128 folders deep,
// or a name too long to be reached as a path from the map directory.
std::string_view gd5BlobFileReason(const std::string& name);

// Writes the document text and the World's blobs into the open, empty
// folder `sidecarFolder`, every file and folder made exclusively below it.
// A blob the folder cannot hold as a file of its own (gd5BlobFileReason, or
// a name that other blobs need as their folder: "notes" beside
// "notes/readme.txt") is not written; it is added to `leftOut` when that is
// given. False at the first file that cannot be written, with `failed` its
// path relative to the folder.
bool storeGd5Sidecar(int sidecarFolder, const Bytes& text, const World& world, std::string& failed,
                     std::vector<RefusedName>* leftOut = nullptr);

// Both of the above into the map directory's "zelvarin_sidecar", in place
// (the GD5 writer stages it and renames it in instead). False when a file
// could not be written; nothing is created when the document throws.
bool writeGd5Sidecar(const std::string& directory, const World& world, const Json& extra,
                     const WrittenNationNames& gd5Names = {});

// Puts the document and the World's blobs, then the extra blobs, into the
// archive being built; an extra blob replaces a World blob of the same name.
// The gap mask is only ever the writer's own, among the extra blobs: a mask
// the World carries from an earlier write describes pixels that may have been
// painted since, and is not stored again. What the archive already holds as
// members of its own (`held`: kept members the reader takes back from
// there) is not stored a second time. Returns the blob members left out
// because their names are unsafe, in the order met.
std::vector<RefusedName> writeOdmapSidecar(Archive& archive, const World& world,
                                           const std::map<std::string, Bytes>& extraBlobs,
                                           const HeldByArchive& held = {}, const Json* written = nullptr);

// Applies the archive's sidecar document and then takes its blobs into
// World.sidecar_blobs (replacing blobs of the same name); their bytes are
// moved out of the archive's entries, so that they are held once. Without a
// readable document the blobs are not taken either, and the warning
// "sidecar.unreadable" says why.
// The document's record of what was written goes to `written` when given.
void readOdmapSidecar(Archive& archive, World& world, Report& report, Json* written = nullptr);

// The directory's sidecar document, parsed; none when there is none, and
// none with the warning "sidecar.unreadable" when the map holds one that
// cannot be read (reached through a symbolic link, not JSON, beyond the
// bounds). The reader takes it once for both of its uses: the nation keys
// before the nations are read, the rest afterwards.
std::optional<Json> readGd5SidecarDocument(const std::string& directory, Report& report);
// The same for the map directory the caller has opened (`directory` is its
// path, for the warning): the document is read below the descriptor, no link
// on its way followed.
std::optional<Json> readGd5SidecarDocument(int directoryFd, const std::string& directory, Report& report);

// The nation keys by display name that a document stores; empty for none.
std::map<std::string, std::string> sidecarNationKeys(const std::optional<Json>& document);

// Applies the document (when there is one) and then takes the files under
// the directory's blobs folder into World.sidecar_blobs. Symbolic links
// inside the sidecar are never followed: the folders and files are walked
// and opened below the directory's descriptor, never by path. A document
// that cannot be applied is left there with the warning "sidecar.unreadable",
// and so are the blobs.
void applyGd5Sidecar(const std::string& directory, std::optional<Json> document, World& world, Report& report);
void applyGd5Sidecar(int directoryFd, const std::string& directory, std::optional<Json> document, World& world,
                     Report& report);

}  // namespace zelvarin
