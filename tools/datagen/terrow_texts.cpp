// Terrow's dictionaries ge.dic and fr.dic: "#id" opens an entry, the lines under it are its text
// (joined with line breaks). Windows-1252 bytes; the printf conversions stay those of the English
// texts, which the game checks before it takes an entry.
#include <string>

#include "terrow.h"

namespace datagen::terrow {

namespace {

// Builds the text of one Terrow dictionary file from a fixed table of numbered entries, each
// holding a German and a French text. dictionary() writes a header line, then each entry in table
// order as a "#id" line followed by the chosen language's text. Every '\n' inside a text becomes
// "\r\n", so the whole output uses CRLF line ends. Language 1 selects German and any other value
// selects French.
struct Entry {
    // Ids are written as they stand and are not contiguous: 4 to 10 and 56 to 59 have no entry.
    int id;
    // Where an accented byte is followed by a hex digit, the literal is split, as in
    // "enregistr\xE9" "es"; in a single literal "\xE9es" the escape would go on to swallow the 'e'
    // as a third hex digit.
    const char *german, *french;
};

// The Hungarian phrases of the original ("Ez minta") stay as the game shows them.
const Entry kEntries[] = {
    {0, "Es gibt ungespeicherte \xC4nderungen,\nspeichern?", "Il y a des modifications non enregistr\xE9" "es,\nles enregistrer ?"},
    {1, "Hilfe: F1", "Aide : F1"},
    {2, "Keine B\xE4lle zum Starten!", "Aucune bille pour d\xE9marrer !"},
    {3, "Zuerst einen Startplatz setzen!", "Placez d'abord une position de d\xE9part !"},
    {11, "Nur eine passende Ecke ist erlaubt!", "Seul un coin adapt\xE9 est permis !"},
    {12, "Diskfehler!\nDatei kann nicht gespeichert werden", "Erreur disque !\nImpossible d'enregistrer le fichier"},
    {13, "Diskfehler!\nAktuelle Stellung\nkann nicht gespeichert werden", "Erreur disque !\nLa position actuelle\nne peut pas \xEAtre enregistr\xE9" "e"},
    {14, "Kein Platz daf\xFCr!", "Pas de place !"},
    {15, "Braucht einen Startplatz!", "Il faut une position de d\xE9part !"},
    {16, "Verboten!", "Interdit !"},
    {17, "Nur f\xFCr B\xE4lle!", "R\xE9serv\xE9 aux billes !"},
    {18, "Eisenkugel", "Bille de fer"},
    {19, "Plastikkugel", "Bille en plastique"},
    {20, "Bombe", "Bombe"},
    {21, "Gummiball", "Balle en caoutchouc"},
    {22, "Block", "Bloc"},
    {23, "Startplatz", "Position de d\xE9part"},
    {24, "Ecke", "Coin"},
    {25, "Rampe", "Pente"},
    {26, "Magnet", "Aimant"},
    {27, "Nagelblock", "Bloc \xE0 clous"},
    {28, "Ziel", "But"},
    {29, "Richtung des Balls setzen!", "Choisissez la direction de la bille !"},
    {30, "%s NICHT vorr\xE4tig!", "%s N'EST PAS disponible !"},
    {31, "Herausforderung", "D\xE9" "fi"},
    {32, "Leicht", "Facile"},
    {33, "Normal", "Normal"},
    {34, "Schwer", "Difficile"},
    {35, "Sehr schwer", "Tr\xE8s difficile"},
    {36, "Feld speichern", "Enregistrer le terrain"},
    {37, "Feld laden", "Charger un terrain"},
    {38, "Richtung f\xFCr alle B\xE4lle setzen!", "Choisissez la direction de toutes les billes !"},
    {39, "Sind Sie sicher?", "\xCAtes-vous s\xFBr ?"},
    {40, "Speicherdatei kann nicht angelegt werden", "Impossible de cr\xE9" "er le fichier de sauvegarde"},
    {41, "Ballaufstellung: Mitte", "Disposition des billes : milieu"},
    {42, "Ballaufstellung: oben", "Disposition des billes : haut"},
    {43, "Ballaufstellung: unten", "Disposition des billes : bas"},
    {44, "Startplatz-Aufstellung: unten", "Disposition du d\xE9part : bas"},
    {45, "Startplatz-Aufstellung: oben", "Disposition du d\xE9part : haut"},
    {46, "Kameraposition gespeichert", "Position de la cam\xE9ra enregistr\xE9" "e"},
    {47, "Test erfolgreich", "Essai r\xE9ussi"},
    {48, "Dieses Feld ist jetzt spielbar", "Ce terrain est maintenant jouable"},
    {49, "%d B\xE4lle n\xF6tig", "%d billes n\xE9" "cessaires"},
    {50, "Ein Ball n\xF6tig", "Une bille n\xE9" "cessaire"},
    {51, "Bring 1 Ball ins Ziel", "Amenez 1 bille au but"},
    {52, "Bring %d B\xE4lle ins Ziel", "Amenez %d billes au but"},
    {53, "Geheimes Feld,\nvorr\xE4tige Teile entfernt", "Terrain secret,\npi\xE8" "ces fournies retir\xE9" "es"},
    {54, "Feld gespeichert", "Terrain enregistr\xE9"},
    {55, "Erst das Teil ablegen (auf einen freien Platz klicken)",
     "Posez d'abord la pi\xE8" "ce (cliquez sur une place libre)"},
    {60, "%s\nDie besch\xE4" "digte Datei wurde aufbewahrt als\n%s",
     "%s\nLe fichier endommag\xE9 a \xE9t\xE9 gard\xE9 sous le nom\n%s"},
    {61, "Gespeicherte Stellung: die Datei endet zu fr\xFCh",
     "Position enregistr\xE9" "e : le fichier s'arr\xEAte trop t\xF4t"},
};

}  // namespace

std::string dictionary(int language)
{
    // The header line ends with CRLF, like every line written below.
    std::string out = "Terrow dictionary\r\n";
    for (const Entry &e : kEntries) {
        // For entry 1 this writes "#1\r\n", and the loop below then adds "Hilfe: F1\r\n" in
        // German.
        out += "#" + std::to_string(e.id) + "\r\n";
        // Copies the chosen text so it can be walked one byte at a time. Language 1 gives German,
        // and 0, 2 or any other number gives French.
        std::string text = language == 1 ? e.german : e.french;
        // Bytes other than '\n' are copied unchanged, so the Windows-1252 accents and the printf
        // conversions such as %s and %d reach the file as written in the table.
        for (char c : text)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // Closes the text's last line. Entry 12 in German yields "#12\r\nDiskfehler!\r\nDatei kann
        // nicht gespeichert werden\r\n".
        out += "\r\n";
    }
    // The file ends with the last entry's CRLF; there is no end marker.
    return out;
}

}  // namespace datagen::terrow
