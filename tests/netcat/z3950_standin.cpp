// A small Z39.50/SRU server for the tests: it serves the ISO 2709 records of
// $Z3950_STANDIN_DIR/<database>.mrc, so the tests choose the record formats, character sets
// and damaged records a real catalogue may send. A search matches the records that contain
// the query's term; records go out as stored, or as MARCXML to SRU and to "xml" requests.
#include <yaz/backend.h>
#include <yaz/diagbib1.h>
#include <yaz/marcdisp.h>
#include <yaz/oid_db.h>
#include <yaz/oid_util.h>
#include <yaz/srw.h>
#include <yaz/wrbuf.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Per-connection state: the records matched by the last search, which Fetch later reads by 1-based
// position.
struct Session
{
    std::vector<std::string> matches;
};

// Reads the database file whole and cuts it after each 0x1D record terminator. A trailing piece
// without a terminator is kept as a last record, and a missing file gives an empty list. Without
// Z3950_STANDIN_DIR, the current folder is used.
std::vector<std::string> ReadRecords(const std::string& database)
{
    const char* folder = std::getenv("Z3950_STANDIN_DIR");
    std::ifstream file(std::string(folder ? folder : ".") + "/" + database + ".mrc", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::vector<std::string> records;
    std::string all = content.str();
    std::string::size_type start = 0;
    while (start < all.size()) {
        const std::string::size_type end = all.find('\x1D', start);
        const std::string::size_type stop = end == std::string::npos ? all.size() : end + 1;
        records.push_back(all.substr(start, stop - start));
        start = stop;
    }
    return records;
}

// Follows only the left operand of boolean nodes, so for an @or of two ISBN forms the first form
// becomes the term. Attributes are ignored.
std::string TermOf(const Z_RPNStructure* structure)
{
    if (!structure)
        return {};
    if (structure->which == Z_RPNStructure_complex)
        return TermOf(structure->u.complex->s1);
    const Z_Operand* operand = structure->u.simple;
    if (operand->which != Z_Operand_APT)
        return {};
    const Z_Term* term = operand->u.attributesPlusTerm->term;
    if (term->which == Z_Term_general)
        return std::string(reinterpret_cast<const char*>(term->u.general->buf), term->u.general->len);
    if (term->which == Z_Term_characterString)
        return term->u.characterString;
    return {};
}

// The term of "index=term" or 'index="term"'.
std::string TermOfCql(std::string cql)
{
    const std::string::size_type equals = cql.find('=');
    if (equals != std::string::npos)
        cql = cql.substr(equals + 1);
    if (cql.size() >= 2 && cql.front() == '"' && cql.back() == '"')
        cql = cql.substr(1, cql.size() - 2);
    return cql;
}

// Keeps every record whose raw bytes contain the term, and an empty or unrecognised query matches
// all records. The first database named, or Default when none is named, picks the file.
int Search(void* handle, bend_search_rr* rr)
{
    auto* session = static_cast<Session*>(handle);
    std::string term;
    const Z_Query* query = rr->query;
    if (query->which == Z_Query_type_1 || query->which == Z_Query_type_101)
        term = TermOf(query->u.type_1->RPNStructure);
    else if (query->which == Z_Query_type_104 && query->u.type_104->which == Z_External_CQL)
        term = TermOfCql(query->u.type_104->u.cql);
    // Replaces the previous search's matches, so positions always refer to the latest search.
    session->matches.clear();
    for (const std::string& record : ReadRecords(rr->num_bases > 0 ? rr->basenames[0] : "Default")) {
        if (term.empty() || record.find(term) != std::string::npos)
            session->matches.push_back(record);
    }
    rr->hits = static_cast<Odr_int>(session->matches.size());
    return 0;
}

// A damaged ISO 2709 record goes to XML clients as well-formed XML that is no MARC record.
std::string AsMarcXml(const std::string& record)
{
    yaz_marc_t marc = yaz_marc_create();
    yaz_marc_xml(marc, YAZ_MARC_MARCXML);
    WRBUF out = wrbuf_alloc();
    const int read = yaz_marc_read_iso2709(marc, record.data(), static_cast<int>(record.size()));
    std::string xml;
    // If parsing or writing fails, a fixed well-formed record with an invalid tag is sent instead.
    if (read > 0 && yaz_marc_write_mode(marc, out) == 0)
        xml.assign(wrbuf_buf(out), wrbuf_len(out));
    else
        xml = "<record xmlns=\"http://www.loc.gov/MARC21/slim\"><datafield tag=\"2?5\"/></record>";
    wrbuf_destroy(out);
    yaz_marc_destroy(marc);
    return xml;
}

int Fetch(void* handle, bend_fetch_rr* rr)
{
    auto* session = static_cast<Session*>(handle);
    // Positions outside 1 to the number of matches are answered with the Bib-1 out-of-range
    // diagnostic.
    if (rr->number < 1 || rr->number > static_cast<int>(session->matches.size())) {
        rr->errcode = YAZ_BIB1_PRESENT_REQUEST_OUT_OF_RANGE;
        return 0;
    }
    const std::string& record = session->matches[rr->number - 1];
    // XML is sent only when the client asked for the XML record syntax; otherwise the stored bytes
    // go out unchanged.
    const bool xml = rr->request_format && !oid_oidcmp(rr->request_format, yaz_oid_recsyn_xml);
    const std::string body = xml ? AsMarcXml(record) : record;
    // The copy is allocated on the ODR stream so it stays valid after this function returns. No
    // terminating NUL is added; len carries the size.
    rr->record = static_cast<char*>(odr_malloc(rr->stream, body.size()));
    std::copy(body.begin(), body.end(), rr->record);
    rr->len = static_cast<int>(body.size());
    // With no requested format, the record is labelled USMARC.
    rr->output_format = rr->request_format ? rr->request_format : odr_oiddup(rr->stream, yaz_oid_recsyn_usmarc);
    if (xml && rr->schema == nullptr)
        rr->schema = odr_strdup(rr->stream, "marcxml");
    return 0;
}

// Installs the handlers for each new connection and gives that connection its own Session as its
// handle.
bend_initresult* Init(bend_initrequest* request)
{
    auto* result = static_cast<bend_initresult*>(odr_malloc(request->stream, sizeof(bend_initresult)));
    result->errcode = 0;
    result->errstring = nullptr;
    result->handle = new Session;
    request->bend_search = Search;
    request->bend_fetch = Fetch;
    return result;
}

// Frees the Session created by Init.
void Close(void* handle)
{
    delete static_cast<Session*>(handle);
}

} // namespace

int main(int argc, char** argv)
{
    // Hands control to the YAZ server frontend, which parses the command line and calls Init,
    // Search, Fetch and Close.
    return statserv_main(argc, argv, Init, Close);
}
