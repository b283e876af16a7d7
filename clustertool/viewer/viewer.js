"use strict";
// Shows the archive's document as text.
fetch("/api/archive")
  .then((response) => response.json())
  .then((archive) => {
    document.getElementById("archive").textContent = JSON.stringify(archive, null, 2);
  })
  .catch((error) => {
    document.getElementById("archive").textContent = "Cannot load the archive: " + error;
  });
