// The usage texts of "glanoir-cli collection", French and English: each says what the
// sub-command does, the columns of what it prints and its exit statuses.
#include "app/glanoir-cli/collectioncli.h"
#include "support/console.h"

namespace glanoir::cli::collection {

// Tr takes the French text first and the English second, here and in the other usage functions.
// Adjacent literals join into one string, so the single comma after the French text is all that
// parts the two languages, and each literal has to carry its own \n. A change to an option, a
// default or an exit status has to be made in both halves. The default extensions are also spelled
// out in RefreshUsage, so the two texts change together.
const char* BuildIndexUsage() {
  return Tr(
      "glanoir-cli collection build RACINE INDEX [--extensions LISTE] [--signatures] [-q]\n"
      "    [--progress]\n"
      "  Construit une collection des fichiers sous le dossier RACINE dont le nom finit comme\n"
      "  le dit LISTE (par défaut \".jpg,.jpeg,\"), avec les signatures des recherches de\n"
      "  similarité sur demande, et écrit son fichier index INDEX. N'écrit rien sur la sortie\n"
      "  standard ; -q/--quiet : seulement les erreurs sur la sortie d'erreur ; --progress :\n"
      "  la ligne de progression même hors d'un terminal.\n"
      "  Code de sortie : 0 écrit, 1 RACINE n'est pas un dossier ou INDEX n'a pu être écrit,\n"
      "  2 usage.\n",
      "glanoir-cli collection build ROOT INDEX [--extensions LIST] [--signatures] [-q]\n"
      "    [--progress]\n"
      "  Builds a collection of the files under the folder ROOT whose names end as LIST says\n"
      "  (default \".jpg,.jpeg,\"), with signatures for similarity searches when asked, and\n"
      "  writes its index file INDEX. Prints nothing on standard output; -q/--quiet: only\n"
      "  errors on standard error; --progress: the progress line off a terminal too.\n"
      "  Exit status: 0 written, 1 ROOT is not a folder or INDEX could not be written, 2 usage.\n");
}

// The columns are a format that scripts parse: the JSON keys follow the same order as the
// tab-separated fields, so a new field goes into both descriptions and both languages. An item
// line has seven columns counting the leading word, and the last may be empty. Two hex digits
// stand for one byte, so 40 digits are a 20-byte digest and 600 are a 300-byte signature. Since a
// damaged index still prints what was read, output alone proves nothing: a caller has to test for
// status 1.
const char* ShowIndexUsage() {
  return Tr(
      "glanoir-cli collection show INDEX [--json]\n"
      "  Affiche ce que contient un fichier index : version, signatures (0 ou 10), root,\n"
      "  writable (0 ou 1) en nom TAB valeur, puis chaque série dans l'ordre stocké en\n"
      "  set TAB sous-dossier TAB préfixe TAB nombre d'éléments, chacune suivie de ses\n"
      "  éléments en item TAB nom de fichier TAB numéro TAB taille TAB empreinte (40 hex)\n"
      "  TAB dans l'arbre (0 ou 1) TAB signature (600 hex, ou vide).\n"
      "  --json : un objet JSON par ligne, \"type\" (version, signatures, root, writable, set,\n"
      "  item) puis value ; sub_folder, prefix, item_count ; file_name, number, file_size,\n"
      "  digest, in_tree, signature.\n"
      "  Code de sortie : 0 lu en entier, 1 illisible ou endommagé (ce qui a été lu est\n"
      "  affiché), 2 usage.\n",
      "glanoir-cli collection show INDEX [--json]\n"
      "  Prints what an index file holds: version, signatures (0 or 10), root, writable (0 or 1)\n"
      "  as name TAB value, then every set in stored order as\n"
      "  set TAB sub-folder TAB prefix TAB item count, each followed by its items as\n"
      "  item TAB file name TAB number TAB file size TAB digest (40 hex) TAB in tree (0 or 1)\n"
      "  TAB signature (600 hex, or empty).\n"
      "  --json: one JSON object per line, \"type\" (version, signatures, root, writable, set,\n"
      "  item) then value; sub_folder, prefix, item_count; file_name, number, file_size,\n"
      "  digest, in_tree, signature.\n"
      "  Exit status: 0 read whole, 1 unreadable or damaged (what was read is printed), 2 "
      "usage.\n");
}

// The text promises that a root which is not a folder ends the run with nothing dropped. Without
// that rule an absent root would make each file look vanished, and the rewritten index would lose
// its items. A damaged index is likewise left as it was, because writing back a partial read would
// make the loss permanent. Only a missing file or a different size is named as a reason to drop an
// item, so an edit that keeps the size is not promised to be noticed.
const char* RefreshUsage() {
  return Tr(
      "glanoir-cli collection refresh INDEX [--extensions LISTE] [-q]\n"
      "  Retire les éléments dont le fichier a disparu ou changé de taille, range les nouveaux\n"
      "  (extensions par défaut \".jpg,.jpeg,\") et réécrit l'index. N'écrit rien sur la\n"
      "  sortie standard.\n"
      "  Code de sortie : 0 écrit, 1 INDEX illisible ou endommagé (laissé tel quel), sa racine\n"
      "  n'est pas un dossier (rien n'est retiré) ou l'index n'a pu être écrit, 2 usage.\n",
      "glanoir-cli collection refresh INDEX [--extensions LIST] [-q]\n"
      "  Drops the items whose files vanished or changed size, files the new ones (default\n"
      "  extensions \".jpg,.jpeg,\") and writes the index back. Prints nothing on standard\n"
      "  output.\n"
      "  Exit status: 0 written, 1 INDEX unreadable or damaged (left as it was), its root is\n"
      "  not a folder (nothing dropped) or the index could not be written, 2 usage.\n");
}

// What this command stores or drops decides what the others accept. After --drop, verify refuses a
// threshold other than 0 unless --exact-fallback is given, match skips the collection even at
// threshold 0, and pairs ends with status 1. Only a verify of exact copies runs as before. The
// option turns the command round rather than refining it: without it signatures are added, with it
// they are all left out of the written index.
const char* SignaturesUsage() {
  return Tr(
      "glanoir-cli collection signatures INDEX [--drop] [-q]\n"
      "  Calcule les signatures manquantes et écrit l'index avec elles ; avec --drop l'écrit\n"
      "  sans signatures. N'écrit rien sur la sortie standard.\n"
      "  Code de sortie : 0 écrit, 1 INDEX illisible ou endommagé (laissé tel quel) ou l'index\n"
      "  n'a pu être écrit, 2 usage.\n",
      "glanoir-cli collection signatures INDEX [--drop] [-q]\n"
      "  Computes the missing signatures and writes the index with them; with --drop writes\n"
      "  it without signatures. Prints nothing on standard output.\n"
      "  Exit status: 0 written, 1 INDEX unreadable or damaged (left as it was) or the index\n"
      "  could not be written, 2 usage.\n");
}

// This is the one usage text that gives the default interval; those of verify and match list
// --interval without it, so a reader of the help finds the value only here. Files are renamed on
// disk as well as in the index, which is why a failed rename counts as status 1 beside a failed
// read or write. Unlike verify and match, the text offers neither --dry-run nor action lines:
// nothing on standard output tells which files were renamed.
const char* RenumberUsage() {
  return Tr(
      "glanoir-cli collection renumber INDEX [--interval N] [-q]\n"
      "  Renumérote chaque série de la collection avec l'intervalle (10 par défaut) et écrit\n"
      "  l'index. Un fichier hors de la racine de la collection (atteint par un lien) n'est\n"
      "  jamais renommé. N'écrit rien sur la sortie standard.\n"
      "  Code de sortie : 0 fait, 1 l'index n'a pu être lu ou écrit ou un fichier n'a pu être\n"
      "  renommé, 2 usage.\n",
      "glanoir-cli collection renumber INDEX [--interval N] [-q]\n"
      "  Renumbers every set of the collection with the interval (default 10) and writes\n"
      "  the index. A file outside the collection's root (reached through a link) is never\n"
      "  renamed. Prints nothing on standard output.\n"
      "  Exit status: 0 done, 1 the index cannot be read or written or a file cannot be\n"
      "  renamed, 2 usage.\n");
}

// The actions verify and match print, one per line.
#define GLANOIR_ACTIONS_FR                                                                       \
  "  Chaque action est une ligne sur la sortie standard (champs échappés, chemins absolus,\n"  \
  "  une série nommée SousDossier/Préfixe dans sa collection) :\n"                            \
  "    delete TAB chemin supprimé TAB chemin gardé (la copie qui reste)\n"                     \
  "    rename TAB de TAB vers (même dossier)   move TAB de TAB vers (autre dossier)\n"          \
  "    merge TAB série fusionnée TAB série d'accueil\n"                                       \
  "    keep TAB chemin TAB raison, pour une copie non supprimée : not-proven, same-file,\n"     \
  "    read-only, outside-root ou uniform.\n"                                                    \
  "  --json : un objet JSON par ligne, \"type\" puis path_deleted, path_kept ; from, to ;\n"     \
  "  from_set, into_set ; path, reason. --dry-run décide tout comme pour de bon (empreintes,\n" \
  "  scores, fusions) et affiche les mêmes lignes, mais ne renomme, ne déplace ni ne\n"        \
  "  supprime aucun fichier et n'écrit aucun index ni fichier de chasse.\n"
// A macro rather than a constant, because only literals can be joined in the middle of another
// literal at compile time. It starts with an indent and ends with \n so that it fits between two
// whole lines of the verify and match texts, and each line but the last needs its trailing
// backslash. The words and JSON keys have to stay those ActionPrinter::Acted writes: a delete
// gives path_deleted then path_kept, while a merge carries set names, which are not made absolute
// as paths are.
#define GLANOIR_ACTIONS_EN                                                                    \
  "  Each action is one line on standard output (fields escaped, paths absolute, a set\n"     \
  "  named SubFolder/Prefix in its collection):\n"                                            \
  "    delete TAB path deleted TAB path kept (the copy that stays)\n"                         \
  "    rename TAB from TAB to (same folder)   move TAB from TAB to (another folder)\n"        \
  "    merge TAB from set TAB into set\n"                                                     \
  "    keep TAB path TAB reason, for a copy that is not deleted: not-proven, same-file,\n"    \
  "    read-only, outside-root or uniform.\n"                                                 \
  "  --json: one JSON object per line, \"type\" then path_deleted, path_kept; from, to;\n"    \
  "  from_set, into_set; path, reason. --dry-run decides everything as for real (digests,\n"  \
  "  scores, merges) and prints the same lines, but renames, moves and deletes no file and\n" \
  "  writes no index or hunt file.\n"

// The threshold rules described here are applied by ThresholdUsable: 0 passes at once, so a plain
// check needs no signatures, and --exact-fallback turns a refused threshold into 0. With a
// reference, both indexes are tested. The comparison is strict: at 90 a pair scoring exactly 90
// does not count. Indexes are written even after a stop, since files may already have moved. A run
// ended by a signal returns 128 plus its number, so SIGINT (2) gives 130, unless writing an index
// fails first.
const char* VerifyUsage() {
  return Tr(
      "glanoir-cli collection verify INDEX [--reference INDEX2] [--threshold PCT]\n"
      "    [--exact-fallback] [--interval N] [--dry-run] [--json] [-q] [--progress]\n"
      "  Sans --reference la collection est vérifiée seule : les séries qui partagent des\n"
      "  fichiers identiques sont fusionnées et les copies en trop supprimées. Avec, les\n"
      "  fichiers d'INDEX trouvés dans INDEX2 sont supprimés et le reste de leurs séries rangé\n"
      "  là-bas. --threshold (0 par défaut, copies exactes) compare les signatures : une paire\n"
      "  compte quand son score est strictement au-dessus de PCT pour cent (100 ne trouve donc\n"
      "  rien) ; sur un index sans signatures c'est refusé, sauf avec --exact-fallback qui ne\n"
      "  vérifie alors que les copies exactes. Les deux index sont écrits. Rien hors des racines\n"
      "  des collections (atteint par un lien) n'est supprimé, déplacé ni gardé comme "
      "copie.\n" GLANOIR_ACTIONS_FR
      "  Code de sortie : 0 fait, 1 un index n'a pu être lu ou écrit, la vérification s'est\n"
      "  arrêtée ou --threshold sans signatures, 2 usage.\n",
      "glanoir-cli collection verify INDEX [--reference INDEX2] [--threshold PCT]\n"
      "    [--exact-fallback] [--interval N] [--dry-run] [--json] [-q] [--progress]\n"
      "  Without --reference the collection is checked alone: sets that share identical\n"
      "  files are merged and the extra copies deleted. With it, files of INDEX found in\n"
      "  INDEX2 are deleted and the rest of their sets filed there. --threshold (default 0,\n"
      "  exact copies) compares signatures instead: a pair counts when its score is\n"
      "  strictly above PCT percent (so 100 finds nothing); on an index without signatures\n"
      "  it is refused, unless --exact-fallback, which then checks exact copies only. Both\n"
      "  indexes are written. Nothing outside the collections' roots (reached through a link) is\n"
      "  deleted, moved or kept as the copy.\n" GLANOIR_ACTIONS_EN
      "  Exit status: 0 done, 1 an index cannot be read or written, the check stopped, or\n"
      "  --threshold without signatures, 2 usage.\n");
}

// The order of the INDEX arguments matters: an image filed or deleted for one collection is
// settled before the next is looked at. RunMatch needs the hunt file and at least one index. An
// unreadable hunt file ends the run before any image is touched, whereas an unreadable index is
// passed over, the others are still handled and the status becomes 1. A collection skipped for
// want of signatures leaves the status unchanged. The hunt file is rewritten once, after the last
// collection.
const char* MatchUsage() {
  return Tr(
      "glanoir-cli collection match FICHIERCHASSE INDEX... [--threshold PCT] [--interval N]\n"
      "    [--dry-run] [--json] [-q] [--progress]\n"
      "  Range les images stockées d'une chasse enregistrée dans les collections listées, dans\n"
      "  l'ordre : les images que les collections ont déjà sont supprimées, les autres sont\n"
      "  déplacées dans les séries où leurs copies ont été trouvées. Une paire compte quand son\n"
      "  score est strictement au-dessus de PCT pour cent (100 ne trouve donc rien ; 0 par\n"
      "  défaut, copies exactes). Écrit chaque index changé et réécrit le fichier de chasse\n"
      "  (l'ancien devient FICHIERCHASSE.bak). Une collection sans signatures est passée avec\n"
      "  un avertissement.\n" GLANOIR_ACTIONS_FR
      "  Code de sortie : 0 fait, 1 un fichier n'a pu être lu ou écrit, 2 usage.\n",
      "glanoir-cli collection match HUNTFILE INDEX... [--threshold PCT] [--interval N]\n"
      "    [--dry-run] [--json] [-q] [--progress]\n"
      "  Files the stored images of a saved hunt into the listed collections, in order:\n"
      "  images the collections already hold are deleted, the others are moved into the sets\n"
      "  where their copies were found. A pair counts when its score is strictly above PCT\n"
      "  percent (so 100 finds nothing; default 0, exact copies). Writes each changed index\n"
      "  and rewrites the hunt file (the old one becomes HUNTFILE.bak). A collection without\n"
      "  signatures is skipped with a warning.\n" GLANOIR_ACTIONS_EN
      "  Exit status: 0 done, 1 a file cannot be read or written, 2 usage.\n");
}

#undef GLANOIR_ACTIONS_FR
#undef GLANOIR_ACTIONS_EN

// The text contains a literal %.4f, so it has to be printed as an argument of "%s" and not as a
// format itself, or the conversion would read an argument that was not passed. The default
// threshold is 90 here, against 0 for verify and match. The default memory of 512 is 512 × 2^20 =
// 536,870,912 bytes. Identical output on both sides of that limit holds only if the sort through
// files also breaks equal scores by stored order.
const char* PairsUsage() {
  return Tr(
      "glanoir-cli collection pairs INDEX [--threshold PCT] [--memory MO] [--json] [-q]\n"
      "    [--progress]\n"
      "  Affiche chaque paire d'éléments dont les signatures stockées ont un score\n"
      "  strictement au-dessus de PCT pour cent (0 à 100, 90 par défaut ; 100 ne trouve donc rien) "
      "en\n"
      "  score (%.4f) TAB chemin A TAB chemin B, meilleur score d'abord, les paires dans l'ordre\n"
      "  stocké à score égal ; les éléments de signature uniforme (fichiers absents ou\n"
      "  illisibles) sont laissés de côté. --json : un objet JSON par ligne, \"type\":\"pair\"\n"
      "  puis score, path_a, path_b. Au-delà de MO mégaoctets (2^20 octets, 512 par défaut) de\n"
      "  paires trouvées, elles sont triées par des fichiers temporaires dans $TMPDIR (ou /tmp) ;\n"
      "  la sortie est la même.\n"
      "  Code de sortie : 0 fait, 1 INDEX illisible ou endommagé, il n'a pas de signatures, les\n"
      "  fichiers temporaires ou la sortie n'ont pu être écrits, ou la mémoire a manqué,\n"
      "  2 usage.\n",
      "glanoir-cli collection pairs INDEX [--threshold PCT] [--memory MB] [--json] [-q]\n"
      "    [--progress]\n"
      "  Prints every pair of items whose stored signatures score strictly above PCT percent\n"
      "  (0 to 100, default 90; so 100 finds nothing) as score (%.4f) TAB path A TAB path B,\n"
      "  highest score first, pairs in stored order among equal scores; items of uniform\n"
      "  signature (missing or undecodable files) are left out. --json: one JSON object per\n"
      "  line, \"type\":\"pair\" then score, path_a, path_b. Past MB megabytes (2^20 bytes,\n"
      "  default 512) of pairs found, they are sorted through temporary files in $TMPDIR (or\n"
      "  /tmp); the output is the same.\n"
      "  Exit status: 0 done, 1 INDEX unreadable or damaged, it holds no signatures, the\n"
      "  temporary files or the output could not be written, or memory ran out, 2 usage.\n");
}

}  // namespace glanoir::cli::collection
