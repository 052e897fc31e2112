/*
 * Renders the café pages as HTML strings. renderPage lowercases the request path, picks a builder
 * for it and returns UTF-8 bytes, setting contentType on the way. Every HTML page goes through
 * page, which wraps a body in a shared style and escapes the title. It also appends a 1×1 image
 * request to /ws/ready.gif and a script that requests /ws/focus.gif on each focus change, so the
 * server sees both as ordinary page requests. Dynamic text passes through esc before it enters
 * markup.
 */
#include "pages.h"

#include <QUrl>

namespace cafesim {
namespace {

// toHtmlEscaped turns <, >, & and " into entities, so these characters in customer ids,
// workstation names and query values appear as text.
QString esc(const QString& s) { return s.toHtmlEscaped(); }

QString page(const QString& title, const QString& body, const QString& extraStyle = {}) {
  // The title is HTML-escaped in <title> and percent-encoded in the ready.gif query; the ov*
  // elements are hidden by the style, so they carry data without showing.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + esc(title) +
         "</title><style>"
         "html,body{height:100%}body{font-family:sans-serif;margin:0;background:#f4f6f8;color:#1d2731}"
         "ovwidth,ovheight,ovverticalposition,ovhorizontalposition{display:none}"
         "button{font-size:14px;margin:4px;padding:6px 14px}"
         "input,select{font-size:14px;margin:3px}" +
         extraStyle + "</style></head><body>" + body +
         // Asked for once the page's controls exist: a watcher of the log
         // knows the page is ready for the keyboard.
         "<img src=\"/ws/ready.gif?page=" + QUrl::toPercentEncoding(title) +
         "\" alt=\"\" width=\"1\" height=\"1\" style=\"position:absolute;left:0;bottom:0\">"
         // ... and which control has the keyboard.
         "<script>document.addEventListener('focusin',function(e){new Image().src="
         "'/ws/focus.gif?id='+encodeURIComponent(e.target.id||e.target.tagName)+'&t='+Date.now()})</script>" +
         "</body></html>";
}

QString params(int w, int h, const QString& vertical, const QString& horizontal) {
  // Each parameter appears twice, as the value attribute and as the element text; the two-argument
  // arg fills %3 and %4 in order.
  return QString("<ovwidth value=\"%1\">%1</ovwidth><ovheight value=\"%2\">%2</ovheight>"
                 "<ovverticalposition value=\"%3\">%3</ovverticalposition>"
                 "<ovhorizontalposition value=\"%4\">%4</ovhorizontalposition>")
      .arg(w)
      .arg(h)
      .arg(vertical, horizontal);
}

QString lockScreen(const PageContext& c) {
  // Used for the main page when the workstation has no session; its size comes from the context,
  // 1280 by 800 unless the caller sets other values.
  return page("Orvane Café",
              params(c.screenWidth, c.screenHeight, "middle", "center") +
                  "<div id=\"WorkstationObject\" style=\"text-align:center;padding-top:18%\">"
                  "<h1 style=\"font-size:44px;color:#0b5394\">Welcome to the Orvane Café</h1>"
                  "<p style=\"font-size:20px\">This is workstation <b>" + esc(c.workstation) + "</b>."
                  " Log on with your customer id to start.</p>"
                  "<button id=\"cmdLogon\" style=\"font-size:22px;padding:10px 40px\">Log on</button>"
                  "<p style=\"margin-top:60px\"><button id=\"cmdNetConfig\">Network settings</button>"
                  "<button id=\"cmdCloseWorkstation\">Close client</button></p></div>",
              "body{background:linear-gradient(#dfe9f3,#ffffff)}");
}

QString sessionBar(const PageContext& c) {
  // Precondition: c.session is non-null; renderPage only calls this when it is.
  const Session& s = *c.session;
  auto label = [](const QString& id, const QString& caption, const QString& value) {
    return "<td>" + caption + "<br><b id=\"" + id + "\">" + esc(value) + "</b></td>";
  };
  return page("Session",
              params(760, 96, "bottom", "right") +
                  "<div id=\"WorkstationObject\" OVCustomer=\"" + esc(s.customerId) + "\">"
                  "<table style=\"font-size:12px;width:100%\"><tr>" +
                  label("lblLogonTime", "Logged on", s.logonTime.toString("HH:mm")) +
                  label("lblElapsedTime", "Elapsed", duration(s.elapsedSeconds)) +
                  label("lblAmount", "Amount", money(s.amount())) +
                  label("lblRemainingTime", "Time left", QString::number(s.remainingSeconds() / 60)) +
                  label("lblRemainingAmount", "Money left", money(s.remainingAmount())) +
                  label("lblTotalBilled", "Billed", money(s.amount())) +
                  label("lblTotalPayment", "Paid", money(s.startCredit)) +
                  label("lblBalance", "Balance", money(s.remainingAmount())) +
                  "</tr></table>"
                  "<button id=\"cmdLogoff\" accesskey=\"l\">Log off</button>"
                  "<button id=\"cmdChangePassword\" accesskey=\"p\">Password</button>"
                  "<button id=\"cmdShowHistory\" accesskey=\"h\">History</button>"
                  "<button id=\"cmdMakeOrder\" accesskey=\"o\">Order</button></div>",
              "body{background:#fffbe6}td{padding:0 6px}");
}

QString logonPage() {
  // autofocus puts the keyboard in the customer id field, which the focus script then reports.
  return page("Log on",
              "<div id=\"WorkstationObject\" style=\"padding:4px 8px\"><table>"
              "<tr><td>Customer id</td><td><input id=\"txtCustomerID\" name=\"txtCustomerID\" size=\"12\" "
              "autofocus></td></tr>"
              "<tr><td>Password</td><td><input type=\"password\" id=\"txtPassword\" name=\"txtPassword\" "
              "size=\"12\"></td></tr></table>"
              "<button id=\"cmdOK\">OK</button><button id=\"cmdCancel\">Cancel</button></div>");
}

QString changePasswordPage() {
  return page("Change password",
              "<div id=\"WorkstationObject\" style=\"padding:4px 8px\"><table>"
              "<tr><td>New password</td><td><input type=\"password\" id=\"txtNewPassword\" size=\"12\" "
              "autofocus></td></tr>"
              "<tr><td>Again</td><td><input type=\"password\" id=\"txtVerifyPassword\" size=\"12\"></td></tr>"
              "</table><button id=\"cmdOK\">OK</button><button id=\"cmdCancel\">Cancel</button></div>");
}

QString messagePage(const QMap<QString, QString>& q) {
  // Missing query keys give empty strings, so a bare request still renders a message page with
  // empty text and id.
  return page("Message",
              "<div id=\"WorkstationObject\" style=\"padding:10px\">"
              "<p id=\"msgText\">" + esc(q.value("Message")) + " <span id=\"msgParametar\">" +
                  esc(q.value("msgParametar")) + "</span></p>"
              "<p style=\"font-size:10px;color:#777\">Message <span id=\"msgID\">" + esc(q.value("msgID")) +
                  "</span></p><button id=\"cmdOK\">OK</button></div>");
}

QString timeoutPage() {
  return page("Time-out",
              "<div style=\"padding:10px;background:#c0392b;color:white;height:100%\">"
              "<b>Your time is running out.</b> Please top up your account at the desk. "
              "(message 502)</div>");
}

QString historyPage(const PageContext& c, const QString& customer) {
  QString rows;
  // An unknown or empty customer id renders the page with an empty list; viewing a history does
  // not require a session.
  if (const Customer* cu = c.accounts.find(customer))
    for (const QString& h : cu->history) rows += "<li>" + esc(h) + "</li>";
  return page("History", "<div id=\"WorkstationObject\" style=\"padding:10px\"><h3>History of " +
                             esc(customer) + "</h3><ul>" + rows +
                             "</ul><button id=\"cmdClose\">Close</button></div>");
}

// The three services are fixed here; each yields one option and five hidden inputs.
QString servicesPage() {
  struct Service {
    int id;
    const char* description;
    const char* price;
    const char* unit;
    int type;
    const char* tax;
  } services[] = {{1, "Coffee", "1.50", "cup", 1, "0.18"},
                  {2, "Printing", "0.10", "page", 2, "0.18"},
                  {3, "Sandwich", "3.20", "piece", 1, "0.08"}};
  QString options, hidden;
  for (const auto& s : services) {
    const QString n = QString::number(s.id);
    // The option value is the service id, and the hidden inputs are named with the same id, so
    // Printing's price is read from txtsPrice2.
    options += "<option value=\"" + n + "\">" + s.description + " (" + s.price + ")</option>";
    hidden += "<input type=\"hidden\" id=\"txtsDescription" + n + "\" value=\"" + s.description + "\">"
              "<input type=\"hidden\" id=\"txtsPrice" + n + "\" value=\"" + s.price + "\">"
              "<input type=\"hidden\" id=\"txtsUnit" + n + "\" value=\"" + s.unit + "\">"
              "<input type=\"hidden\" id=\"txtsType" + n + "\" value=\"" + QString::number(s.type) + "\">"
              "<input type=\"hidden\" id=\"txtsTax" + n + "\" value=\"" + s.tax + "\">";
  }
  // The quantity defaults to 1 and takes the focus.
  return page("Services", "<div id=\"WorkstationObject\" style=\"padding:10px\">"
                          "<select id=\"cbServices\">" + options + "</select> Quantity "
                          "<input id=\"txtQuantity\" value=\"1\" size=\"3\" autofocus>" + hidden +
                              "<br><button id=\"cmdServiceOrder\">Order</button>"
                              "<button id=\"cmdServiceCancel\">Cancel</button></div>");
}

QString profile() {
  // Plain XML, not wrapped by page; renderPage serves it as text/xml.
  return "<?xml version=\"1.0\"?>\n<LogonProfile>\n"
         "  <Policies>\n"
         "    <Policy><Category>Explorer</Category><Name>NoRun</Name><Value>1</Value></Policy>\n"
         "    <Policy><Category>System</Category><Name>DisableRegistryTools</Name><Value>1</Value></Policy>\n"
         "    <Policy><Category>Explorer</Category><Name>NoClose</Name><Value>1</Value></Policy>\n"
         "  </Policies>\n"
         "  <DisallowedApplications>\n    <Application>xeyes</Application>\n"
         "    <Application>regedit.exe</Application>\n  </DisallowedApplications>\n"
         "  <DisallowedUrls>\n    <Url>casino</Url>\n  </DisallowedUrls>\n"
         "</LogonProfile>\n";
}

QString advert(int n) {
  const char* colours[] = {"#0b5394", "#38761d", "#990000"};
  const char* texts[] = {"Coffee and cake: 2.50 at the desk", "Print your photos here",
                         "Gaming night every Friday"};
  // The ad number picks one of three colours and texts in turn: 1, 4 and 7 give the first, and 2
  // and 5 give the second.
  int i = (n - 1) % 3;
  return page("Advertisement",
              QString("<div style=\"height:100vh;display:flex;align-items:center;justify-content:center;"
                      "background:%1;color:white;font-size:48px\"><a href=\"http://example.invalid/\" "
                      "style=\"color:white\">%2</a></div>")
                  .arg(colours[i], texts[i]));
}

}  // namespace

QByteArray renderPage(const QString& path, const QMap<QString, QString>& q, PageContext& c,
                      QByteArray* contentType) {
  *contentType = "text/html; charset=utf-8";
  // Paths match case-insensitively; query values are passed on exactly as they came.
  const QString p = path.toLower();
  QString html;
  // The main page's form depends on whether the asking workstation has a session.
  if (p == "/ws/wsmain.asp")
    html = c.session ? sessionBar(c) : lockScreen(c);
  else if (p == "/ws/wslogoncustomer.asp")
    html = logonPage();
  else if (p == "/ws/wschangepassword.asp")
    html = changePasswordPage();
  else if (p == "/ws/wsmessage.asp")
    html = messagePage(q);
  else if (p == "/ws/wstimeoutmessage.asp")
    html = timeoutPage();
  else if (p == "/ws/wscustomerhistory.asp")
    html = historyPage(c, q.value("customer"));
  else if (p == "/ws/wsservice.asp")
    html = servicesPage();
  else if (p == "/ws/wslogonprofile.asp") {
    *contentType = "text/xml";
    html = profile();
  } else if (p == "/ws/ready.gif" || p == "/ws/focus.gif") {
    // A transparent 1 x 1 GIF.
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0,
                                        0xff, 0xff, 0xff, 0x21, 0xf9, 4, 1, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0,
                                        1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b};
    *contentType = "image/gif";
    // The image bytes are returned as they are, skipping the UTF-8 conversion the HTML pages take.
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
  } else if (p.startsWith("/ads/") && p.endsWith(".html"))
    html = advert(p.mid(5, p.size() - 10).toInt());
  // An unmatched path leaves html empty, so the result is empty while contentType still says HTML.
  return html.toUtf8();
}

}  // namespace cafesim
