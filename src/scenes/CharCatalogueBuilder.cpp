#include "scenes/CharCatalogueBuilder.h"

#include <memory>
#include <string>

#include "patient/CharDataMgr.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/anim/ControllerLibrary.h"
#include "platform/anim/ModelLibrary.h"
#include "patient/PatientTemplate.h"

namespace ps {
namespace {

// The patients, and the controller each one plays. Stage files name them exactly so.
struct Patient {
    const char* model;
    const char* controller;
};
constexpr Patient kPatients[] = {
    {"ChubbyMan", "ChubbyMan_Controller"},
    {"TallWoman", "TallWoman_Controller"},
    {"OldMan", "OldMan_Controller"},
    {"Kid", "Kid_Controller"},
    {"Grandma", "Grandma_Controller"},
};

void AddPatient(CharDataMgr& mgr, const Patient& p) {
    SceneObject& obj = *mgr.gameObject();
    if (SceneObject* t = BuildPatientTemplate(p.model, &obj.transform(), obj.scene())) mgr.charList.push_back(t);
    auto loaded = ControllerLibrary::Load(p.controller);  // logs when it cannot
    if (!loaded) return;
    if (auto con = std::dynamic_pointer_cast<const AnimatorOverrideController>(loaded)) mgr.conList.push_back(con);
    else Log::Write(std::string(" CharDataMgr: \"") + p.controller + "\" is not an override controller; left out");
}

}  // namespace

CharDataMgr* BuildCharCatalogue(Scene& scene) {
    SceneObject* obj = SceneObject::Create("CharDataMgr", nullptr, &scene);
    auto* mgr = obj->AddComponent<CharDataMgr>();
    for (const Patient& p : kPatients) {
        if (ModelLibrary::Pending(p.model)) {
            // The browser fetches it after the start; the stage that needs it waits for it. Its
            // controller takes the model's clips, so it waits too.
            Ref<CharDataMgr> owner = mgr;
            mgr->AddLate(p.model, [owner, p] {
                if (CharDataMgr* m = owner.Get()) AddPatient(*m, p);
            });
        } else {
            AddPatient(*mgr, p);
        }
    }
    return mgr;
}

}  // namespace ps
