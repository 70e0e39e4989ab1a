#pragma once

// libxml2 reading and escaped writing for the server. Documents are parsed without network access,
// without entity substitution and without DTD loading; documents that carry a DTD are refused.

#include <memory>
#include <string>
#include <string_view>

struct _xmlDoc;
struct _xmlNode;

namespace vantor::backend::xml {

// Namespaces of the feed format, declared on the root element of every feed and session reply.
inline constexpr const char* kMediaNamespace = "http://search.yahoo.com/mrss/";
inline constexpr const char* kTessaroNamespace = "http://xmlns.tessaro.example/feed/1.0";
inline constexpr const char* kDctermsNamespace = "http://purl.org/dc/terms/";
// ` xmlns:media="…" xmlns:tessaro="…" xmlns:dcterms="…"`, ready to put inside a root start tag.
std::string namespaceDeclarations();

struct DocFree {
    void operator()(_xmlDoc* doc) const;
};
using DocPtr = std::unique_ptr<_xmlDoc, DocFree>;

DocPtr parse(std::string_view text, std::string& error);
_xmlNode* root(_xmlDoc* doc);

// Element helpers; a null namespace matches an element without namespace.
bool isElement(const _xmlNode* node, std::string_view name, const char* ns = nullptr);
_xmlNode* firstChild(const _xmlNode* node, std::string_view name, const char* ns = nullptr);
std::string text(const _xmlNode* node);
std::string childText(const _xmlNode* node, std::string_view name, const char* ns = nullptr);
std::string attribute(const _xmlNode* node, const char* name);
// Serialises the node as it stands in its document (no namespace declarations are added).
std::string dump(_xmlDoc* doc, _xmlNode* node);

std::string escape(std::string_view text);                          // for element text and attribute values
std::string element(std::string_view name, std::string_view text);  // <name>escaped</name>

inline constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The back end's error document: "result" with "status", "errorCode", "userMessage", "systemMessage".
std::string errorDocument(std::string_view status, std::string_view errorCode, std::string_view userMessage,
                          std::string_view systemMessage);
// "result" with only "status" (and any extra, already escaped, elements).
std::string resultDocument(std::string_view status, std::string_view extra = {});

}  // namespace vantor::backend::xml
