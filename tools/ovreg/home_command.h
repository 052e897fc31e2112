#pragma once
// ovreg home save: the customer account's home folder, as staff prepared
// it, becomes the template the guard service restores after every
// customer's session.
namespace ov::ovreg {

int saveHomeTemplate();

}  // namespace ov::ovreg
