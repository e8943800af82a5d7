/*
 * Holds the site's fixed markup as constants with named placeholders, which FillTemplate fills
 * from key-value pairs. Values are inserted as they are, so a small fragment such as an item,
 * photo, reactions link or sidebar is filled on its own, and its result is then passed as the
 * value of a larger template's placeholder.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace dagblik_sim {

// The site's markup, kept apart from the code that fills it. Placeholders are
// {{name}}. The markup is of its time: tables, raw '&' in addresses and text,
// and a Windows-1252 meta tag.

inline constexpr std::string_view kListPageTemplate =
    R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">
<title>Dagblik - {{title}}</title>
<link rel="stylesheet" type="text/css" href="/css/dagblik.css">
</head>
<body bgcolor="#ffffff">
<table width="100%" cellpadding="0" cellspacing="0"><tr>
<td><a href="/"><img src="/img/dagblik.gif" width="180" height="40" alt="Dagblik" border="0"></a></td>
<td class="editie" align="right">Editie {{edition}}</td>
</tr></table>
<div class="menu">{{menu}}</div>
<table width="100%" cellpadding="4"><tr>
<td valign="top" class="inhoud">
<h1>{{title}}</h1>
{{items}}</td>
<td valign="top" class="zijbalk" width="220">{{sidebar}}</td>
</tr></table>
<div class="voet"><a class="link" href="/archief.jsp">Archief</a> | <a href="/colofon.jsp">Colofon</a> | <a href="mailto:redactie@dagblik.example">Mail de redactie</a></div>
</body>
</html>
)";

// Every link here and in the photo, reactions and link fragments points at
// /news/{{number}}/{{category}}/{{slug}}.html, so all four need the same three values to reach one
// article.
inline constexpr std::string_view kItemTemplate =
    "<div class=\"bericht\"><span class=\"rubriek\">{{label}}</span> {{photo}}"
    "<a class=\"link\" href=\"/news/{{number}}/{{category}}/{{slug}}.html\">{{text}}</a>"
    "{{after}}</div>\n";

// The picture is found by article number alone, and the trailing space separates it from the
// headline link that follows.
inline constexpr std::string_view kPhotoTemplate =
    "<a class=\"link\" href=\"/news/{{number}}/{{category}}/{{slug}}.html\">"
    "<img src=\"/img/foto/{{number}}.jpg\" width=\"60\" height=\"45\" alt=\"\" border=\"0\"></a> ";

// The same article address with the #reacties anchor; the leading space separates the count from
// the headline before it.
inline constexpr std::string_view kReactionsTemplate =
    " <a class=\"reacties\" href=\"/news/{{number}}/{{category}}/{{slug}}.html#reacties\">"
    "({{count}})</a>";

inline constexpr std::string_view kLinkTemplate =
    "<a class=\"link\" href=\"/news/{{number}}/{{category}}/{{slug}}.html\">{{text}}</a>";

// Whatever is passed as {{entries}} lands inside the ordered list unchanged.
inline constexpr std::string_view kSidebarTemplate = "<h2>Meest gelezen</h2>\n<ol>\n{{entries}}</ol>\n";

// {{section_link}} follows the front page link in the same paragraph; an empty value leaves just
// that link.
inline constexpr std::string_view kArticleTemplate =
    R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">
<title>Dagblik - {{headline}}</title>
<link rel="stylesheet" type="text/css" href="/css/dagblik.css">
</head>
<body bgcolor="#ffffff">
<div class="menu">{{menu}}</div>
<p class="rubriek">{{label}} | bericht {{number}}</p>
<h1>{{headline}}</h1>
{{paragraphs}}<p><a href="/">Naar de voorpagina</a>{{section_link}}</p>
</body>
</html>
)";

// Has no placeholders and is served as it stands.
inline constexpr std::string_view kNotFoundPage =
    "<html><head><title>Dagblik - pagina niet gevonden</title></head>\n"
    "<body><h1>Pagina niet gevonden</h1><p><a href=\"/\">Naar de voorpagina</a></p></body>\n"
    "</html>\n";

// Both members are views, so the strings behind them must live until FillTemplate returns; the key
// must equal the placeholder text exactly, with no trimming.
struct TemplateValue {
  std::string_view key;
  std::string_view value;
};

/// `page_template` with every {{key}} replaced by its value. Values are not
/// scanned again. Throws std::logic_error for a placeholder without a value.
std::string FillTemplate(std::string_view page_template, std::initializer_list<TemplateValue> values);

}  // namespace dagblik_sim
