// The registry's rules for names: one registration per name, except a plug-in's second
// registration of a function name for parameter counts the first does not take.
#include "host/app/FunctionRegistry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <list>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tbx_host::FunctionRegistry;
using tbx_host::RegistryEntry;

// Builds a Function entry whose name refers to the caller's string instead of owning a copy, so
// the entry may be used only while that string lives. In registry.add(function(1, 0, "Plug_Do", 0,
// 0)) the temporary string lasts until the whole expression ends, which is long enough for the
// add.
RegistryEntry function(uint32_t pluginId, int16_t id, const std::string &name, int16_t minimum,
                       int16_t maximum) {
  RegistryEntry entry;
  entry.kind = RegistryEntry::Kind::Function;
  entry.pluginId = pluginId;
  entry.id = id;
  entry.name = name;
  entry.minimumParameters = minimum;
  entry.maximumParameters = maximum;
  return entry;
}

TEST(FunctionRegistry, APluginMayRegisterANameAgainForOtherParameterCounts) {
  FunctionRegistry registry;
  EXPECT_EQ(registry.add(function(1, 0, "Plug_Version", 0, 0)), tbx_host::kHostNoError);
  EXPECT_EQ(registry.add(function(1, 1, "Plug_Version", 1, 1)), tbx_host::kHostNoError);
  // A look-up with a count picks the registration that takes it: 0 gives id 0 and 1 gives id 1.
  // Neither takes 3, so the first registered one answers, as it does when no count is given.
  EXPECT_EQ(registry.find(RegistryEntry::Kind::Function, "plug_version", 0)->id, 0);
  EXPECT_EQ(registry.find(RegistryEntry::Kind::Function, "plug_version", 1)->id, 1);
  EXPECT_EQ(registry.find(RegistryEntry::Kind::Function, "plug_version", 3)->id, 0);
  EXPECT_EQ(registry.find(RegistryEntry::Kind::Function, "Plug_Version")->id, 0);
}

TEST(FunctionRegistry, OverlappingCountsOrAnotherPluginAreRefused) {
  FunctionRegistry registry;
  EXPECT_EQ(registry.add(function(1, 0, "Plug_Do", 1, 3)), tbx_host::kHostNoError);
  // The ranges 1 to 3 and 3 to 4 share the count 3, and one shared count is enough for a refusal.
  EXPECT_EQ(registry.add(function(1, 1, "Plug_Do", 3, 4)), tbx_host::kHostErrorAlreadyRegistered);
  // A maximum of -1 means no upper limit, so this range starts at 0 and covers 1 to 3 as well.
  EXPECT_EQ(registry.add(function(1, 2, "Plug_Do", 0, -1)), tbx_host::kHostErrorAlreadyRegistered);
  // The count 0 lies outside 1 to 3, yet the add is refused because overloading a name is open
  // only to the plug-in that holds it.
  EXPECT_EQ(registry.add(function(2, 0, "Plug_Do", 0, 0)), tbx_host::kHostErrorAlreadyRegistered);
  // The name is new here; it is the id 0, already used by plug-in 1 for a function, that causes
  // the refusal.
  EXPECT_EQ(registry.add(function(1, 0, "Plug_Other", 0, 0)),
            tbx_host::kHostErrorAlreadyRegistered);
}

std::vector<std::string> namesInOrder(const FunctionRegistry &registry) {
  std::vector<std::string> names;
  for (const RegistryEntry &entry : registry.registrations())
    names.emplace_back(entry.name);
  return names;
}

TEST(FunctionRegistry, RemovalsFromAnyPlaceLeaveTheRestInRegistrationOrder) {
  FunctionRegistry registry;
  for (int16_t id = 0; id < 5; ++id)
    ASSERT_EQ(registry.add(function(1, id, "Plug_" + std::to_string(id), 0, 0)),
              tbx_host::kHostNoError);
  RegistryEntry step;
  step.kind = RegistryEntry::Kind::ScriptStep;
  step.pluginId = 1;
  // The step has the same plug-in and id as the function Plug_0. Removing function 0 below must
  // leave it in place.
  step.id = 0;
  step.name = "Plug_Step";
  ASSERT_EQ(registry.add(step), tbx_host::kHostNoError);

  const auto kFunction = RegistryEntry::Kind::Function;
  // These three removals take the first, a middle and the last function, so a registry that moves
  // entries or renumbers its index has to get each position right.
  EXPECT_EQ(registry.remove(kFunction, 1, 0), tbx_host::kHostNoError);
  EXPECT_EQ(registry.remove(kFunction, 1, 2), tbx_host::kHostNoError);
  EXPECT_EQ(registry.remove(kFunction, 1, 4), tbx_host::kHostNoError);
  EXPECT_EQ(registry.remove(kFunction, 1, 4), tbx_host::kHostErrorFunctionMissing);
  // Plug-in 2 owns no function 1, so nothing is removed and Plug_1 of plug-in 1 is still in the
  // list checked next.
  EXPECT_EQ(registry.remove(kFunction, 2, 1), tbx_host::kHostErrorFunctionMissing);
  EXPECT_EQ(namesInOrder(registry), (std::vector<std::string>{"Plug_1", "Plug_3", "Plug_Step"}));
  EXPECT_EQ(registry.find(kFunction, "plug_0"), nullptr);
  // A removal frees the name for everyone: another plug-in may now take it, here in other case.
  EXPECT_EQ(registry.add(function(2, 0, "PLUG_0", 0, 0)), tbx_host::kHostNoError);
  // The step now stands at another position than the one it was registered at, so this look-up
  // fails if the index still holds the old one.
  EXPECT_EQ(registry.find(RegistryEntry::Kind::ScriptStep, "plug_step")->id, 0);
}

TEST(FunctionRegistry, NamesMatchWithoutRegardToCaseButNotToLength) {
  FunctionRegistry registry;
  ASSERT_EQ(registry.add(function(1, 0, "Plug_Do", 0, 0)), tbx_host::kHostNoError);
  const auto kFunction = RegistryEntry::Kind::Function;
  EXPECT_NE(registry.find(kFunction, "PLUG_DO"), nullptr);
  EXPECT_EQ(registry.find(kFunction, "Plug_D"), nullptr);
  EXPECT_EQ(registry.find(kFunction, "Plug_DoIt"), nullptr);
  EXPECT_EQ(registry.add(function(2, 0, "plug_do", 0, 0)), tbx_host::kHostErrorAlreadyRegistered);
  // Plug-in 2 may still use id 0, because the refused add before this one left nothing behind.
  EXPECT_EQ(registry.add(function(2, 0, "Plug_DoIt", 0, 0)), tbx_host::kHostNoError);
}

// Functions and script steps are apart: one name may be both, each found and removed as its own
// kind, the other kind's entry standing.
TEST(FunctionRegistry, AFunctionAndAStepMayShareANameAndAnId) {
  FunctionRegistry registry;
  RegistryEntry step;
  step.kind = RegistryEntry::Kind::ScriptStep;
  step.pluginId = 1;
  step.id = 7;
  step.name = "Plug Do";
  ASSERT_EQ(registry.add(function(1, 7, "Plug Do", 0, 0)), tbx_host::kHostNoError);
  ASSERT_EQ(registry.add(step), tbx_host::kHostNoError);
  // Steps have no overloads by parameter count, and this one also repeats its own id.
  EXPECT_EQ(registry.add(step), tbx_host::kHostErrorAlreadyRegistered);
  const auto kFunction = RegistryEntry::Kind::Function;
  const auto kStep = RegistryEntry::Kind::ScriptStep;
  EXPECT_EQ(registry.find(kStep, "PLUG DO")->kind, kStep);
  EXPECT_EQ(registry.find(kFunction, "plug do", 0)->kind, kFunction);
  EXPECT_EQ(registry.remove(kFunction, 1, 7), tbx_host::kHostNoError);
  EXPECT_EQ(registry.find(kFunction, "Plug Do"), nullptr);
  EXPECT_NE(registry.find(kStep, "Plug Do"), nullptr);
  EXPECT_EQ(registry.remove(kFunction, 1, 7), tbx_host::kHostErrorFunctionMissing);
  EXPECT_EQ(registry.remove(kStep, 1, 7), tbx_host::kHostNoError);
  EXPECT_TRUE(registry.registrations().empty());
}

// The registry keeps its own copies of the texts: the caller's strings go right after the add,
// and plug-ins that unregister and register again many times leave every live registration's
// texts as registered, however often the texts of removed ones are dropped.
TEST(FunctionRegistry, KeepsTheTextsOfLiveRegistrationsThroughEveryChange) {
  // Derives all texts from id and round, so the expected ones can be built again at any time
  // instead of being stored. Id 3 in round 7 gives "Plug_3", "Plug( x ) 3.7", 130 letters d
  // followed by "3.7", and "<PluginStep/>3.7".
  const auto textsOf = [](int16_t id, int round) {
    const std::string tag = std::to_string(id) + "." + std::to_string(round);
    // One description longer than half a block of the text store.
    const size_t length = id == 7 ? 9000 : 100 + static_cast<size_t>(id) * 10;
    return std::vector<std::string>{"Plug_" + std::to_string(id), "Plug( x ) " + tag,
                                    std::string(length, 'd') + tag, "<PluginStep/>" + tag};
  };
  FunctionRegistry registry;
  std::map<int16_t, int> registeredIn; // id: the round of its texts
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    for (int16_t id = 0; id < 40; ++id) {
      // Each id is out for one round in three and is registered anew in the next. Id 0 is skipped
      // in round 0, added in round 1, kept in round 2 and removed in round 3, so old and new texts
      // are always mixed.
      if ((id + round) % 3 == 0) {
        // The erase answers 0 for an id that is not registered, as in round 0, and then no removal
        // is asked for.
        if (registeredIn.erase(id) != 0) {
          ASSERT_EQ(registry.remove(RegistryEntry::Kind::Function, 1, id), tbx_host::kHostNoError);
        }
      } else if (registeredIn.count(id) == 0) {
        const std::vector<std::string> texts = textsOf(id, round);
        RegistryEntry entry = function(1, id, texts[0], 0, 0);
        entry.prototype = texts[1];
        entry.description = texts[2];
        entry.definition = texts[3];
        ASSERT_EQ(registry.add(std::move(entry)), tbx_host::kHostNoError);
        registeredIn[id] = round;
      }
    }
    for (const RegistryEntry &entry : registry.registrations()) {
      // The at() throws when the registry still lists an id that was removed, so a stale entry
      // fails the test too.
      const std::vector<std::string> expected = textsOf(entry.id, registeredIn.at(entry.id));
      ASSERT_EQ(entry.name, expected[0]);
      ASSERT_EQ(entry.prototype, expected[1]);
      ASSERT_EQ(entry.description, expected[2]);
      ASSERT_EQ(entry.definition, expected[3]);
    }
  }
  // Each removal must succeed, which also proves that no live registration was lost on the way.
  // The registry is empty afterwards and must still accept the add below.
  for (const auto &[id, round] : registeredIn)
    ASSERT_EQ(registry.remove(RegistryEntry::Kind::Function, 1, id), tbx_host::kHostNoError);
  EXPECT_EQ(registry.add(function(1, 0, "Plug_Again", 0, 0)), tbx_host::kHostNoError);
  EXPECT_EQ(registry.find(RegistryEntry::Kind::Function, "plug_again")->name, "Plug_Again");
}

// The rules stated plainly over a list in registration order: what the registry must answer
// however it finds its entries.
class PlainRegistry {
public:
  // Checks the added entry against all existing ones before storing anything, so a refused add
  // leaves the list unchanged. Entries of the other kind are passed over, which lets a function
  // and a step share both name and id.
  tbx_host::HostErrorCode add(const RegistryEntry &added) {
    for (const RegistryEntry &existing : entries_) {
      if (existing.kind != added.kind)
        continue;
      if (existing.pluginId == added.pluginId && existing.id == added.id)
        return tbx_host::kHostErrorAlreadyRegistered;
      if (sameName(existing.name, added.name) && !overloads(existing, added))
        return tbx_host::kHostErrorAlreadyRegistered;
    }
    // The added entry's name is the caller's; the plain list keeps a copy of its own.
    names_.emplace_back(added.name);
    entries_.push_back(added);
    // The copied entry still refers to the caller's name, so it is pointed at the stored copy
    // before the caller's string can go.
    entries_.back().name = names_.back();
    return tbx_host::kHostNoError;
  }
  tbx_host::HostErrorCode remove(RegistryEntry::Kind kind, uint32_t pluginId, int16_t id) {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      if (entry->kind == kind && entry->pluginId == pluginId && entry->id == id) {
        // Only the entry goes; its string stays in names_, which costs some memory but cannot
        // disturb the names of the others.
        entries_.erase(entry);
        return tbx_host::kHostNoError;
      }
    }
    return tbx_host::kHostErrorFunctionMissing;
  }
  // Returns the first entry of that name that takes the count, or else the first of that name.
  // With id 0 taking 0 and id 1 taking 1, a count of 1 gives id 1 and a count of 3 gives id 0.
  const RegistryEntry *find(RegistryEntry::Kind kind, const std::string &name, int count) const {
    const RegistryEntry *first = nullptr;
    for (const RegistryEntry &entry : entries_) {
      if (entry.kind != kind || !sameName(entry.name, name))
        continue;
      if (takes(entry, count))
        return &entry;
      if (first == nullptr)
        first = &entry;
    }
    return first;
  }
  const std::vector<RegistryEntry> &entries() const { return entries_; }

private:
  static bool sameName(std::string_view first, std::string_view second) {
    if (first.size() != second.size())
      return false;
    for (size_t index = 0; index < first.size(); ++index) {
      // The cast matters because std::tolower is undefined for negative values, which a plain char
      // can hold.
      if (std::tolower(static_cast<unsigned char>(first[index])) !=
          std::tolower(static_cast<unsigned char>(second[index])))
        return false;
    }
    return true;
  }
  // A negative maximum sets no upper limit: 1 and -1 take 1 and 300 but not 0. A minimum above the
  // maximum, such as 2 and 1, takes no count at all.
  static bool takes(const RegistryEntry &entry, int count) {
    return count >= entry.minimumParameters &&
           (entry.maximumParameters < 0 || count <= entry.maximumParameters);
  }
  // A function of the same plug-in that takes none of the counts the added one takes.
  static bool overloads(const RegistryEntry &existing, const RegistryEntry &added) {
    if (existing.kind != RegistryEntry::Kind::Function || existing.pluginId != added.pluginId)
      return false;
    // An open-ended range is tried up to 255. An added range of 0 and -1 against an existing 1 to
    // 3 fails at the count 1. For 2 and 1 the loop does not run, so an empty range overlaps
    // nothing.
    const int highest = added.maximumParameters < 0 ? 255 : added.maximumParameters;
    for (int count = added.minimumParameters; count <= highest; ++count) {
      if (takes(existing, count))
        return false;
    }
    return true;
  }

  std::vector<RegistryEntry> entries_;
  // A list, because its strings stay where they are as it grows. In a vector, growth could move
  // short strings and leave the names in entries_ dangling.
  std::list<std::string> names_;
};

// Turns an entry into text such as "2/17 Plug_Do3", since the two registries hold separate entries
// whose addresses cannot be compared. A null pointer becomes "none", so a miss is compared like
// any other answer.
std::string describe(const RegistryEntry *entry) {
  return entry == nullptr ? "none"
                          : std::to_string(entry->pluginId) + "/" + std::to_string(entry->id) +
                                " " + std::string(entry->name);
}

// Thousands of registrations and removals, as plug-ins that register, unregister and register
// again make them, over a few names in changing case: every answer, every look-up and the order
// of what stays are those of the plain rules, through every growth of the registry's index.
TEST(FunctionRegistry, ManyChangesAnswerAsThePlainRules) {
  // The fixed seed repeats the same changes on each run with the same standard library, so the
  // change number in a failure's trace can be reached again.
  std::mt19937 random(20261215);
  const char *const names[] = {"Plug_Do", "Plug_Get", "Plug_Set", "Plug_Version", "Plug Step",
                               "Plug_A",  "Plug_B",   "Plug_C",   "Plug_D",       "Plug_E"};
  const auto pick = [&](int count) {
    return std::uniform_int_distribution<int>(0, count - 1)(random);
  };
  FunctionRegistry registry;
  PlainRegistry plain;
  for (int change = 0; change < 6000; ++change) {
    SCOPED_TRACE(change);
    const auto kind =
        pick(4) == 0 ? RegistryEntry::Kind::ScriptStep : RegistryEntry::Kind::Function;
    const auto pluginId = static_cast<uint32_t>(1 + pick(3));
    // With three plug-ins and 300 ids, ids repeat often enough over 6000 changes for adds to meet
    // taken ids and for removals to find something.
    const auto id = static_cast<int16_t>(pick(300));
    if (pick(3) != 0) {
      std::string name = names[pick(10)];
      char &letter = name[static_cast<size_t>(pick(static_cast<int>(name.size())))];
      // Flipping this bit changes the case of a letter only; an underscore or a space would become
      // a different character. It is done before the suffix is appended, because the append may
      // move the string and invalidate the reference.
      if (pick(2) == 0 && std::isalpha(static_cast<unsigned char>(letter)))
        letter ^= 0x20;
      name += std::to_string(pick(25));
      // The maximum runs from -1 to 3 and the minimum from 0 to 2, so open-ended ranges and empty
      // ones such as 2 and 1 both occur.
      RegistryEntry entry = function(pluginId, id, name, static_cast<int16_t>(pick(3)),
                                     static_cast<int16_t>(pick(5) - 1));
      entry.kind = kind;
      // Both get the same entry. The test stops at the first difference, since the two would hold
      // different entries from there on.
      ASSERT_EQ(registry.add(entry), plain.add(entry));
    } else {
      ASSERT_EQ(registry.remove(kind, pluginId, id), plain.remove(kind, pluginId, id));
    }
    // The full comparison runs after changes 0, 500 and so on up to 5500; in between only the
    // answers to adds and removals are compared.
    if (change % 500 != 0)
      continue;
    for (const char *name : names) {
      for (int suffix = 0; suffix < 25; ++suffix) {
        const std::string looked = std::string(name) + std::to_string(suffix);
        for (const auto lookedKind :
             {RegistryEntry::Kind::Function, RegistryEntry::Kind::ScriptStep}) {
          const int count = pick(4);
          EXPECT_EQ(describe(registry.find(lookedKind, looked, count)),
                    describe(plain.find(lookedKind, looked, count)))
              << looked;
          // The count -1000 lies below every minimum, so the plain find falls back to the first
          // entry of the name, which is what a look-up without a count must give.
          EXPECT_EQ(describe(registry.find(lookedKind, looked)),
                    describe(plain.find(lookedKind, looked, -1000)))
              << looked;
        }
      }
    }
    std::vector<std::string> expected;
    for (const RegistryEntry &entry : plain.entries())
      expected.push_back(describe(&entry));
    std::vector<std::string> actual;
    for (const RegistryEntry &entry : registry.registrations())
      actual.push_back(describe(&entry));
    ASSERT_EQ(actual, expected);
  }
}

} // namespace
