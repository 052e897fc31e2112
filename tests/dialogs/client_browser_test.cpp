// The click dispatcher: which command a click selects and which fields it reads.
#include "dialogs/client_browser.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_system.h"

namespace ov {
namespace {

// One log shared by every test in this file, so a contains check also sees lines written by
// earlier tests.
fake::FakeLog log;

// A DOM element with an id (empty for none) and optional attributes.
DomNode node(std::string id, std::map<std::string, std::string> attributes = {}) {
  return DomNode{std::move(id), std::move(attributes)};
}

// The clicked element first, then its ancestors.
ClickSnapshot clickOn(std::vector<DomNode> path, std::map<std::string, std::string> fields = {}) {
  // fields maps each form field name to the text typed into it.
  return ClickSnapshot{std::move(path), std::move(fields)};
}

const DomNode kBody = node("");
// The workstation container, carrying the ovcustomer attribute that fills CurrentCustomer.
const DomNode kWorkstation = node("WorkstationObject", {{"ovcustomer", "C-17"}});

// ValidObject is set when a container lies on the path, and ValidCommand when a known command id
// is found. The outermost recognised id wins, ids are compared case-sensitively, and an unknown id
// leaves the command empty.
TEST(FindSelected, WhichCommandAndContainerAClickSelects) {
  struct Case {
    const char* name;
    std::vector<DomNode> path;
    bool validObject, validCommand;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"button outside any container", {node("cmdOK"), kBody}, false, true, "cmdOK"},
      {"bare container", {kWorkstation, kBody}, true, false, ""},
      {"span inside a link", {node(""), node("cmdClose"), node(""), kWorkstation, kBody}, true, true, "cmdClose"},
      {"two ids: the outer wins", {node("cmdOK"), node("cmdCancel"), kWorkstation, kBody}, true, true, "cmdCancel"},
      {"id case matters", {node("cmdok"), kWorkstation, kBody}, true, false, ""},
      {"unknown id", {node("cmdNothing"), kWorkstation}, true, false, ""},
  };
  for (const Case& c : cases) {
    // A new browser for each case, so flags from an earlier case cannot carry over.
    ovClientBrowser b;
    b.FindSelected(clickOn(c.path), log);
    EXPECT_EQ(b.ValidObject, c.validObject) << c.name;
    EXPECT_EQ(b.ValidCommand, c.validCommand) << c.name;
    EXPECT_EQ(b.SelectedCommand, c.command) << c.name;
  }
}

// Fields missing from a later click keep their earlier values, and a field that does not convert
// keeps its previous value too.
TEST(FindSelected, ANewClickClearsTheCommandButKeepsUnreadFields) {
  ovClientBrowser b;
  b.FindSelected(clickOn({node("cmdOK"), kWorkstation},
                         {{"txtNewPassword", "abc"}, {"txtVerifyPassword", "abc"}, {"txtQuantity", "3"}}), log);
  EXPECT_EQ(b.VerifyPassword, "abc");
  EXPECT_EQ(b.ServiceQuantity, 3.0);

  // A page without txtVerifyPassword, with a quantity that is not a number.
  b.FindSelected(clickOn({kWorkstation}, {{"txtNewPassword", "xyz"}, {"txtQuantity", "three"}}), log);
  // A click without a command id clears ValidCommand and SelectedCommand.
  EXPECT_FALSE(b.ValidCommand);
  EXPECT_EQ(b.SelectedCommand, "");
  EXPECT_EQ(b.NewPassword, "xyz");
  EXPECT_EQ(b.VerifyPassword, "abc");
  // "three" did not convert, so the 3.0 from the first click remains.
  EXPECT_EQ(b.ServiceQuantity, 3.0);
  // Logged by name; what the customer typed is not written down.
  EXPECT_TRUE(log.contains("txtQuantity is not a number"));
  EXPECT_FALSE(log.contains("three"));
}

// Rates are scaled by 10000, so "1.50" becomes 15000. Thousands separators, a leading byte, a
// trailing word, a sign and a dollar sign are all accepted. "12,50" and "1/2" fail, so that row
// keeps the previous row's 15000 and 0.5.
TEST(FindSelected, PricesAndQuantitiesAsTheCafeWritesThem) {
  struct Case {
    const char* price;
    const char* quantity;
    long long rate;
    double amount;
  } cases[] = {
      {"1,250.00", "2", 12500000, 2},        {"\x80" "1.50", "1,000", 15000, 1000},
      {"1.50 EUR", "0.5", 15000, 0.5},       {"12,50", "1/2", 15000, 0.5},  // neither converts
      {"-$3", "+2", -30000, 2},
  };
  // A single browser across all cases, so a failed conversion shows up as the previous case's
  // value.
  ovClientBrowser b;
  for (const auto& c : cases) {
    b.FindSelected(clickOn({node("cmdServiceOrder"), kWorkstation},
                           {{"cbServices", "1"}, {"txtsPrice1", c.price}, {"txtQuantity", c.quantity}}),
                   log);
    EXPECT_EQ(b.ServiceRate, Currency::fromScaled(c.rate)) << c.price;
    EXPECT_EQ(b.ServiceQuantity, c.amount) << c.quantity;
  }
  EXPECT_TRUE(log.contains("txtsPrice1 is not a number"));
}

// With containers nested, only the nearest one to the clicked element is read. In the first click
// the workstation container is nearer, so txtCustomerID fills LogonId and the farther filename is
// ignored.
TEST(FindSelected, NestedContainersTheNearestWins) {
  ovClientBrowser b;
  b.FindSelected(clickOn({node("cmdApplication"), node("WorkstationObject"),
                          node("ApplicationObject", {{"filename", "C:\\games\\run.exe"}})},
                         {{"txtCustomerID", "77"}}), log);
  EXPECT_TRUE(b.ValidObject);
  EXPECT_EQ(b.LogonId, "77");
  EXPECT_EQ(b.FileName, "");

  b.FindSelected(clickOn({node("cmdApplication"), node("ApplicationObject", {{"filename", "C:\\run.exe"}}),
                          kWorkstation},
                         {{"txtCustomerID", "88"}}), log);
  EXPECT_EQ(b.FileName, "C:\\run.exe");
  // The application container reads only its filename attribute, so LogonId keeps the 77 from the
  // first click.
  EXPECT_EQ(b.LogonId, "77");  // the application container reads no field
}

TEST(FindSelected, AttributeNamesMatchInAnyCase) {
  ovClientBrowser b;
  b.FindSelected(clickOn({node("cmdShowHistory"), node("WorkstationObject", {{"OvCUSTOMER", "A 1"}})}), log);
  EXPECT_EQ(b.CurrentCustomer, "A 1");
  // A click on a bare application container still reads its attribute.
  b.FindSelected(clickOn({node("ApplicationObject", {{"FileName", "x.exe"}})}), log);
  EXPECT_EQ(b.FileName, "x.exe");
}

// The id in cbServices picks the suffix of the service fields to read, so 12 selects txtsPrice12
// and so on. "$1,250.50" becomes 12505000.
TEST(FindSelected, ServiceFieldsFollowTheChosenService) {
  const std::map<std::string, std::string> fields = {
      {"cbServices", "12"},          {"txtQuantity", "2.5"},    {"txtsDescription12", "Coffee"},
      {"txtsPrice12", "$1,250.50"},       {"txtsUnit12", "cup"},     {"txtsType12", "2"},
      {"txtsTax12", "0.18"},         {"txtsDescription", "bare"}, {"txtsPrice", "9"},
      {"txtsUnit", "bare unit"},     {"txtsType", "5"},         {"txtsTax", "1"}};
  ovClientBrowser b;
  b.FindSelected(clickOn({node("cmdServiceOrder"), kWorkstation}, fields), log);
  EXPECT_EQ(b.ServiceID, "12");
  EXPECT_EQ(b.ServiceQuantity, 2.5);
  EXPECT_EQ(b.ServiceDescription, "Coffee");
  EXPECT_EQ(b.ServiceRate, Currency::fromScaled(12505000));
  EXPECT_EQ(b.ServiceUnit, "cup");
  EXPECT_EQ(b.ServiceType, 2);
  EXPECT_DOUBLE_EQ(b.ServiceTax, 0.18);

  // No service chosen: the bare prefixes are read.
  auto none = fields;
  // An empty choice makes the browser read the unsuffixed field names, so "9" becomes a rate of
  // 90000.
  none["cbServices"] = "";
  b.FindSelected(clickOn({node("cmdServiceOrder"), kWorkstation}, none), log);
  EXPECT_EQ(b.ServiceDescription, "bare");
  EXPECT_EQ(b.ServiceRate, Currency::fromScaled(90000));
  EXPECT_EQ(b.ServiceUnit, "bare unit");
  EXPECT_EQ(b.ServiceType, 5);
}

TEST(FindSelected, TheWalkExaminesAtMost102Elements) {
  // Builds the clicked element, then ancestors-1 id-less nodes, then the container at index
  // `ancestors`, then the body.
  auto pathWithContainerAbove = [](int ancestors) {
    std::vector<DomNode> path{node("cmdOK")};
    for (int i = 1; i < ancestors; ++i) path.push_back(node(""));
    path.push_back(kWorkstation);  // at `ancestors` levels above the clicked element
    path.push_back(kBody);
    return path;
  };
  ovClientBrowser b;
  b.FindSelected(clickOn(pathWithContainerAbove(101)), log);
  EXPECT_TRUE(b.ValidObject);
  // With the container at index 102 the walk has already stopped after indices 0 to 101, which is
  // 102 elements.
  b.FindSelected(clickOn(pathWithContainerAbove(102)), log);
  EXPECT_FALSE(b.ValidObject);
  // The command still counts because it sits on the clicked element itself, the first one
  // examined.
  EXPECT_TRUE(b.ValidCommand);
}

}  // namespace
}  // namespace ov
